#include "ui/form.h"

#include <cctype>
#include <cmath>
#include <utility>

#include "core/numbers.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "ui/colors.h"

namespace velt::ui {

using namespace velt::console;

namespace {

GetField* g_active = nullptr;

constexpr int kCtrlU = 21;
constexpr int kCtrlW = 23;  // the same code as Ctrl-End
constexpr int kCtrlY = 25;

bool is_letter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (std::isalpha(u)) return true;
  return u >= 128 && upper_cp(c) != lower_cp(c);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Number of decimals a numeric template fixes.
int decimals_of(std::string_view tmpl) {
  auto dot = tmpl.find('.');
  if (dot == std::string_view::npos) return 0;
  int n = 0;
  for (std::size_t i = dot + 1; i < tmpl.size(); ++i)
    if (tmpl[i] == '9' || tmpl[i] == '#') ++n;
  return n;
}

}  // namespace

GetField* active_get() {
  return g_active;
}

// ---- GetField ----

GetField::GetField(int row, int col, Var var, Type type, std::string_view picture)
    : row_(row), col_(col), var_(var), type_(type) {
  if (!picture.empty() && picture[0] == '@') {
    auto sp = picture.find(' ');
    funcs_ = UPPER(picture.substr(1, sp == std::string_view::npos ? sp : sp - 1));
    if (sp != std::string_view::npos) tmpl_ = picture.substr(sp + 1);
  } else {
    tmpl_ = picture;
  }
  switch (type_) {
    case Type::kText:
      if (tmpl_.empty()) {
        std::size_t len = std::max<std::size_t>(1, std::get<std::string*>(var_)->size());
        tmpl_.assign(len, funcs_.find('!') != std::string::npos ? '!' : 'X');
      }
      break;
    case Type::kNumber:
      if (tmpl_.empty()) {
        double v = *std::get<double*>(var_);
        tmpl_ = v == std::floor(v) ? "9999999999" : "999999999.99";
      }
      break;
    case Type::kDate:
      tmpl_ = "99.99.9999";
      break;
    case Type::kLogical:
      tmpl_ = (!tmpl_.empty() && (tmpl_[0] == 'Y' || tmpl_[0] == 'y')) ? "Y" : "L";
      break;
  }
  // "@S<n>": the field scrolls in a window of n characters.
  if (auto sc = funcs_.find('S'); sc != std::string::npos) {
    int n = 0;
    for (std::size_t i = sc + 1; i < funcs_.size() && is_digit(funcs_[i]); ++i)
      n = n * 10 + (funcs_[i] - '0');
    if (n > 0 && n < static_cast<int>(tmpl_.size())) scroll_ = n;
  }
  buffer_ = format_value();
}

GetField& GetField::valid(std::function<bool()> check) {
  valid_ = std::move(check);
  return *this;
}

GetField& GetField::when(std::function<bool()> condition) {
  when_ = std::move(condition);
  return *this;
}

GetField& GetField::blank_if(std::function<bool()> condition) {
  blank_ = std::move(condition);
  return *this;
}

GetField& GetField::color(std::string spec) {
  color_ = std::move(spec);
  return *this;
}

GetField& GetField::hand_on(std::string chars) {
  hand_on_ = std::move(chars);
  return *this;
}

GetField& GetField::hide_when_skipped() {
  hide_when_skipped_ = true;
  return *this;
}

bool GetField::editable(int pos) const {
  if (pos < 0 || pos >= width()) return false;
  const char t = tmpl_[pos];
  switch (type_) {
    case Type::kText:
      return std::string_view("9#ANX!LYanx").find(t) != std::string_view::npos;
    case Type::kNumber:
      return t == '9' || t == '#';
    case Type::kDate:
      return t == '9';
    case Type::kLogical:
      return true;
  }
  return false;
}

int GetField::first_editable() const {
  return next_editable(-1);
}

int GetField::last_editable() const {
  return prev_editable(width());
}

int GetField::next_editable(int pos) const {
  for (int p = pos + 1; p < width(); ++p)
    if (editable(p)) return p;
  return -1;
}

int GetField::prev_editable(int pos) const {
  for (int p = pos - 1; p >= 0; --p)
    if (editable(p)) return p;
  return -1;
}

int GetField::run_end(int pos) const {
  while (editable(pos + 1)) ++pos;
  return pos;
}

char GetField::accept(int pos, int key) const {
  if (key < 32 || key > 255 || !editable(pos)) return 0;
  char c = static_cast<char>(key);
  const char t = tmpl_[pos];
  const bool upper = funcs_.find('!') != std::string::npos;
  switch (type_) {
    case Type::kNumber:
      return is_digit(c) || c == '-' || c == ' ' ? c : 0;
    case Type::kDate:
      return is_digit(c) || c == ' ' ? c : 0;
    case Type::kLogical: {
      char u = upper_cp(c);
      bool yes = u == 'T' || u == 'Y';
      bool no = u == 'F' || u == 'N';
      if (!yes && !no) return 0;
      if (tmpl_[0] == 'Y') return yes ? 'Y' : 'N';
      return yes ? 'T' : 'F';
    }
    case Type::kText:
      break;
  }
  switch (t) {
    case '9':
      if (!is_digit(c)) return 0;
      break;
    case '#':
      if (!is_digit(c) && c != ' ' && c != '+' && c != '-') return 0;
      break;
    case 'A':
    case 'a':
      if (!is_letter(c)) return 0;
      break;
    case 'N':
    case 'n':
      if (!is_letter(c) && !is_digit(c)) return 0;
      break;
    case '!':
      c = upper_cp(c);
      break;
    case 'L':
    case 'Y': {
      char u = upper_cp(c);
      if (u != 'T' && u != 'F' && u != 'Y' && u != 'N') return 0;
      c = u;
      break;
    }
    default:
      break;
  }
  return upper ? upper_cp(c) : c;
}

std::string GetField::number_picture() const {
  return funcs_.find('Z') != std::string::npos ? "@Z " + tmpl_ : tmpl_;
}

std::string GetField::format_value() const {
  // Blanked only while shown: the field being edited holds its value.
  if (blank_ && g_active != this && blank_()) return std::string(tmpl_.size(), ' ');
  switch (type_) {
    case Type::kText: {
      const std::string& v = *std::get<std::string*>(var_);
      const bool upper = funcs_.find('!') != std::string::npos;
      std::string out = tmpl_;
      for (int p = 0; p < width(); ++p) {
        if (!editable(p)) continue;
        char c = p < static_cast<int>(v.size()) ? v[p] : ' ';
        if (upper || tmpl_[p] == '!') c = upper_cp(c);
        out[p] = c;
      }
      return out;
    }
    case Type::kNumber:
      return TRANSFORM(*std::get<double*>(var_), number_picture());
    case Type::kDate:
      return std::get<Date*>(var_)->to_text();
    case Type::kLogical: {
      bool v = *std::get<bool*>(var_);
      if (tmpl_[0] == 'Y') return v ? "Y" : "N";
      return v ? "T" : "F";
    }
  }
  return {};
}

double GetField::buffer_number() const {
  std::string digits;
  bool negative = false;
  for (int p = 0; p < width(); ++p) {
    const char c = buffer_[p];
    if (editable(p)) {
      if (is_digit(c)) digits += c;
      if (c == '-') negative = true;
    } else if (tmpl_[p] == '.') {
      digits += '.';
    }
  }
  double v = VAL(digits);
  return ROUND(negative ? -v : v, decimals_of(tmpl_));
}

double GetField::number() const {
  if (type_ != Type::kNumber) return 0;
  return buffer_number();
}

bool GetField::set_number(double value) {
  if (type_ != Type::kNumber) return false;
  std::string shown = TRANSFORM(value, number_picture());
  if (shown.find('*') != std::string::npos) return false;
  buffer_ = shown;
  changed_ = true;
  pos_ = first_editable();
  clear_ = true;
  type_out_ = false;
  show(true);
  place_cursor();
  return true;
}

void GetField::load() {
  buffer_ = format_value();
  original_ = buffer_;
  changed_ = false;
}

bool GetField::assign() {
  switch (type_) {
    case Type::kText: {
      std::string& v = *std::get<std::string*>(var_);
      std::string nv = buffer_;
      if (v.size() > nv.size()) nv += v.substr(nv.size());
      v = nv;
      break;
    }
    case Type::kNumber:
      *std::get<double*>(var_) = buffer_number();
      break;
    case Type::kDate: {
      if (buffer_.find_first_not_of(" .") == std::string::npos) {
        *std::get<Date*>(var_) = Date();
        break;
      }
      auto d = Date::parse(TRIM(buffer_));
      if (!d) return false;
      *std::get<Date*>(var_) = *d;
      break;
    }
    case Type::kLogical:
      *std::get<bool*>(var_) = buffer_[0] == 'T' || buffer_[0] == 'Y';
      break;
  }
  return true;
}

void GetField::show(bool active) const {
  auto& c = con();
  if (hide_when_skipped_ && when_ && !when_()) {
    const int shown = scroll_ > 0 ? scroll_ : width();
    c.put(row_, col_, std::string(static_cast<std::size_t>(shown), ' '), c.standard());
    return;
  }
  Attr selected = c.enhanced();
  Attr unselected = pair_or(5, 2);
  if (!color_.empty()) {
    unselected = first_pair(color_);
    selected = nth_pair(color_, 2, unselected);
  }
  if (scroll_ == 0) {
    c.put(row_, col_, buffer_, active ? selected : unselected);
    return;
  }
  // A scrolling field shows its start, and while edited the part around the cursor.
  const int pos = std::max(pos_, 0);
  if (!active) {
    offset_ = 0;
  } else if (pos < offset_) {
    offset_ = pos;
  } else if (pos >= offset_ + scroll_) {
    offset_ = pos - scroll_ + 1;
  }
  c.put(row_, col_, buffer_.substr(static_cast<std::size_t>(offset_), static_cast<std::size_t>(scroll_)),
        active ? selected : unselected);
}

void GetField::place_cursor() const {
  con().set_pos(row_, col_ + std::max(pos_, 0) - offset_);
}

void GetField::type_char(int key, bool insert) {
  if (type_ == Type::kNumber && (key == '.' || key == ',')) {
    to_decimals();
    return;
  }
  if (type_out_ || pos_ < 0) return;
  const char c = accept(pos_, key);
  if (c == 0) return;
  if (clear_ && pos_ == first_editable()) {
    for (int p = pos_; p < width(); ++p)
      if (editable(p)) buffer_[p] = ' ';
  }
  clear_ = false;
  insert = insert && (type_ == Type::kText || type_ == Type::kNumber);
  const int end = run_end(pos_);
  if (insert && type_ == Type::kNumber) {
    // Decimals are overwritten; the whole part refuses to lose a digit.
    const auto dot = tmpl_.find('.');
    const bool in_decimals = dot != std::string::npos && pos_ > static_cast<int>(dot);
    if (in_decimals)
      insert = false;
    else if (buffer_[end] != ' ' && end != pos_)
      return;
  }
  if (insert)
    for (int p = end; p > pos_; --p) buffer_[p] = buffer_[p - 1];
  buffer_[pos_] = c;
  changed_ = true;
  const int next = next_editable(pos_);
  if (next >= 0)
    pos_ = next;
  else
    type_out_ = true;  // confirmation: the field is left only by a key
}

void GetField::delete_at(int pos) {
  if (!editable(pos)) return;
  const int end = run_end(pos);
  for (int p = pos; p < end; ++p) buffer_[p] = buffer_[p + 1];
  buffer_[end] = ' ';
  changed_ = true;
}

void GetField::to_decimals() {
  const auto dot = tmpl_.find('.');
  if (dot == std::string::npos) return;
  buffer_ = TRANSFORM(buffer_number(), number_picture());
  // A zero shown blank by @Z still needs its digits while typed.
  if (buffer_.find_first_not_of(' ') == std::string::npos) buffer_ = TRANSFORM(0, tmpl_);
  changed_ = true;
  clear_ = false;
  type_out_ = false;
  const int next = next_editable(static_cast<int>(dot));
  if (next >= 0) pos_ = next;
}

void GetField::end() {
  int last = -1;
  for (int p = 0; p < width(); ++p)
    if (editable(p) && buffer_[p] != ' ') last = p;
  if (last < 0) {
    pos_ = first_editable();
    return;
  }
  const int next = next_editable(last);
  pos_ = next >= 0 ? next : last;
}

// ---- Form ----

GetField& Form::add(std::unique_ptr<GetField> f) {
  f->form_ = this;
  fields_.push_back(std::move(f));
  return *fields_.back();
}

GetField& Form::text(int row, int col, std::string& var, std::string_view picture) {
  return add(
      std::unique_ptr<GetField>(new GetField(row, col, &var, GetField::Type::kText, picture)));
}

GetField& Form::number(int row, int col, double& var, std::string_view picture) {
  return add(
      std::unique_ptr<GetField>(new GetField(row, col, &var, GetField::Type::kNumber, picture)));
}

GetField& Form::date(int row, int col, Date& var, std::string_view picture) {
  return add(
      std::unique_ptr<GetField>(new GetField(row, col, &var, GetField::Type::kDate, picture)));
}

GetField& Form::logical(int row, int col, bool& var, std::string_view picture) {
  return add(
      std::unique_ptr<GetField>(new GetField(row, col, &var, GetField::Type::kLogical, picture)));
}

Form& Form::first_key_replaces() {
  first_key_replaces_ = true;
  return *this;
}

Form& Form::end_on(int key) {
  end_keys_.insert(key);
  return *this;
}

void Form::display() const {
  auto& c = con();
  c.disp_begin();
  for (const auto& f : fields_) {
    f->buffer_ = f->format_value();
    f->show(false);
  }
  c.disp_end();
}

int Form::edit(GetField& f) {
  auto& c = con();
  struct Active {
    explicit Active(GetField* f) { g_active = f; }
    ~Active() { g_active = nullptr; }
  } active(&f);

  f.load();
  f.pos_ = f.first_editable();
  f.clear_ = f.type_ == GetField::Type::kNumber || f.funcs_.find('K') != std::string::npos ||
             first_key_replaces_;
  f.type_out_ = false;
  if (carried_ != 0) {
    // The key the previous field handed on starts this field afresh.
    f.clear_ = true;
    f.type_char(std::exchange(carried_, 0), insert_);
  }
  f.show(true);
  while (true) {
    const bool overwrite_only =
        f.type_ == GetField::Type::kDate || f.type_ == GetField::Type::kLogical;
    c.set_cursor(insert_ && !overwrite_only ? CursorShape::kBlock : CursorShape::kUnderline);
    f.place_cursor();
    int key = c.inkey(kWaitForever);
    bool leave = false;
    switch (key) {
      case kKeyEsc:
        return key;
      case kKeyEnter:
      case kKeyUp:
      case kKeyDown:
      case kKeyPgUp:
      case kKeyPgDn:
      case kCtrlW:
        leave = true;
        break;
      case kKeyLeft:
        if (int p = f.prev_editable(f.pos_); p >= 0 && !f.type_out_) f.pos_ = p;
        f.type_out_ = false;
        f.clear_ = false;
        break;
      case kKeyRight:
        if (int p = f.next_editable(f.pos_); p >= 0) f.pos_ = p;
        f.clear_ = false;
        break;
      case kKeyHome:
        f.home();
        f.type_out_ = f.clear_ = false;
        break;
      case kKeyEnd:
        f.end();
        f.type_out_ = f.clear_ = false;
        break;
      case kKeyBackspace:
        if (f.type_out_) {
          f.delete_at(f.pos_);
        } else if (int p = f.prev_editable(f.pos_); p >= 0) {
          f.pos_ = p;
          f.delete_at(p);
        }
        f.type_out_ = f.clear_ = false;
        break;
      case kKeyDel:
        f.delete_at(f.pos_);
        f.type_out_ = f.clear_ = false;
        break;
      case kCtrlY:
        for (int p = f.pos_; p < f.width(); ++p)
          if (f.editable(p)) f.buffer_[p] = ' ';
        f.changed_ = true;
        f.type_out_ = f.clear_ = false;
        break;
      case kCtrlU:
        f.buffer_ = f.original_;
        f.changed_ = false;
        f.home();
        f.type_out_ = false;
        break;
      case kKeyIns:
        insert_ = !insert_;
        break;
      default:
        if (end_keys_.count(key)) {
          leave = true;
        } else if (key >= 32 && key <= 255 && !f.hand_on_.empty() &&
                   f.hand_on_.find(static_cast<char>(key)) != std::string::npos &&
                   f.pos_ == f.first_editable() && !f.type_out_ &&
                   f.buffer_.find_first_not_of(' ') == std::string::npos) {
          carried_ = key;
          key = kKeyEnter;
          leave = true;
        } else if (key >= 32 && key <= 255) {
          f.type_char(key, insert_);
        }
        break;
    }
    if (leave) {
      if (f.changed_ && !f.assign()) {
        f.type_out_ = false;
        f.home();
        carried_ = 0;
        continue;  // not a date: the field keeps the text
      }
      const bool ok = !f.valid_ || f.valid_();
      f.load();
      f.show(!ok);
      if (!ok) {
        // The field is typed again from its start, even when it was typed
        // full before the check refused it.
        carried_ = 0;
        f.type_out_ = false;
        f.home();
        f.clear_ = f.type_ == GetField::Type::kNumber;
        continue;
      }
      return key;
    }
    f.show(true);
  }
}

bool Form::read() {
  using Value = std::variant<std::string, double, Date, bool>;
  auto& c = con();
  StateGuard guard(c);
  std::vector<Value> before;
  auto value_of = [](const GetField& f) -> Value {
    return std::visit([](auto* p) -> Value { return *p; }, f.var_);
  };
  for (const auto& f : fields_) before.push_back(value_of(*f));
  insert_ = true;
  updated_ = false;
  last_key_ = 0;
  carried_ = 0;
  display();

  const int n = static_cast<int>(fields_.size());
  auto enterable = [&](int i) { return !fields_[i]->when_ || fields_[i]->when_(); };
  int i = 0;
  while (i < n && !enterable(i)) ++i;
  bool escaped = false;
  while (i < n) {
    const int key = edit(*fields_[i]);
    last_key_ = key;
    if (key == kKeyEsc) {
      escaped = true;
      break;
    }
    int dir = 0;
    if (key == kKeyEnter || key == kKeyDown) dir = 1;
    if (key == kKeyUp) dir = -1;
    if (dir == 0) break;  // PgUp, PgDn, Ctrl-W, an end key
    int j = i + dir;
    while (j >= 0 && j < n && !enterable(j)) j += dir;
    if (j >= n && key == kKeyEnter) break;
    if (j >= 0 && j < n) i = j;
  }
  if (escaped) {
    for (int k = 0; k < n; ++k)
      std::visit([&](auto* p) { *p = std::get<std::remove_reference_t<decltype(*p)>>(before[k]); },
                 fields_[k]->var_);
  } else {
    for (int k = 0; k < n; ++k)
      if (value_of(*fields_[k]) != before[k]) updated_ = true;
  }
  display();
  return !escaped;
}

}  // namespace velt::ui
