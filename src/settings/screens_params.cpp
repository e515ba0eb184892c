// The user's parameter pages, the installer's screen, the default VAT rate
// and the rate codes, and the cash counters of the company record.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "core/keys.h"
#include "core/numbers.h"
#include "core/operator.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "settings/parameter_file.h"
#include "settings/screens.h"
#include "store/czas.h"
#include "store/locking.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt {
namespace {

using console::con;

constexpr std::string_view kPageColor = "W/N,N/W,,,W+/N";
constexpr int kStockSlot = 2;
constexpr int kDictionarySlot = 9;

// ---- Workspace helpers ----

// Keeps the selected slot across a routine.
class SlotGuard {
 public:
  SlotGuard() : slot_(store::SELECT()) {}
  ~SlotGuard() { store::SELECT(slot_); }
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;

 private:
  int slot_;
};

// The company record, selected; nullptr when the table is not open or empty.
xbase::WorkArea* select_firma() {
  if (!store::SELECT(store::kSlotFirma)) return nullptr;
  xbase::WorkArea* a = store::AREA();
  if (a == nullptr) return nullptr;
  if (a->eof() && (!a->go_top().ok() || a->eof())) return nullptr;
  return a;
}

const std::string kFirmaZajeta = "Dane firmy zajete przez inne stanowisko"_cp;

// The stock cards, when open.
xbase::WorkArea* stock_table() {
  if (xbase::WorkArea* a = store::AREA("as")) return a;
  return store::AREA(kStockSlot);
}

const xbase::Field* stock_field(std::string_view name) {
  xbase::WorkArea* a = stock_table();
  if (a == nullptr) return nullptr;
  int i = a->structure().index_of(name);
  return i < 0 ? nullptr : &a->structure().field(i);
}

// ---- The cash counters as parameter-page entries ----

ParamInfo counter(std::string_view name, double* var, const char* prompt) {
  ParamInfo p;
  p.name = name;
  p.type = ParamType::kNumber;
  p.var = var;
  p.default_value = 0.0;
  p.screen = ParamScreen::kUserPages;
  p.prompt = prompt;
  p.width = 6;
  return p;
}

const std::vector<ParamInfo>& counters() {
  static const std::vector<ParamInfo> list = {
      counter("JF_KP", &JF_KP, "Licznik KP"),
      counter("JF_KW", &JF_KW, "Licznik KW"),
      counter("JF_NO", &JF_NO, "Licznik dowodow NO"),
      counter("JF_KP_KW", &JF_KP_KW, "Licznik dowodow KP_KW"),
  };
  return list;
}

const ParamInfo* lookup(std::string_view name) {
  if (const ParamInfo* p = find_parameter(name)) return p;
  for (const ParamInfo& p : counters())
    if (p.name == name) return &p;
  return nullptr;
}

// ---- Layout ----

// A block of rows: groups placed one under another from (row, col), none
// wider than `width`. A group is one row of parameters joined with "+".
struct Block {
  int row, col, width;
  std::vector<std::string_view> groups;
};

bool starts_with_word(std::string_view text, std::string_view word) {
  return text.starts_with(word) && (text.size() == word.size() || text[word.size()] == ' ');
}

// "?" after a question, ":" after any other prompt, nothing after a prompt
// that already ends in a mark.
std::string mark(const ParamInfo& p) {
  if (p.prompt.empty()) return "";
  char last = p.prompt.back();
  if (last == ':' || last == '=' || last == '?') return "";
  for (std::string_view w : {"Czy", "Jak", "Jaki", "Jaka", "Ile", "Co", "Do"})
    if (starts_with_word(p.prompt, w)) return "?";
  return p.allowed.empty() ? ":" : "?";
}

std::string group_text(const std::vector<ParamField>& fields, bool spaced) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ' ';
    out += fields[i].prompt;
    if (!fields[i].prompt.empty() && spaced) out += ' ';
    out += std::string(fields[i].width, 'x') + fields[i].hint;
  }
  return out;
}

// Places the group's fields from (row, col); returns the rows it takes.
// A field whose prompt is the previous field's shows no prompt of its own.
int place_group(std::string_view group, int row, int col, int width, std::string& previous_prompt,
                std::vector<ParamField>& out) {
  std::vector<ParamField> fields;
  for (std::size_t from = 0; from <= group.size();) {
    std::size_t plus = group.find('+', from);
    if (plus == std::string_view::npos) plus = group.size();
    const ParamInfo* p = lookup(group.substr(from, plus - from));
    from = plus + 1;
    if (p == nullptr) continue;
    ParamField f;
    f.param = p;
    f.width = p->width;
    f.hint = p->hint.empty() || p->hint[0] == ' ' ? p->hint : " " + p->hint;
    if (p->prompt != previous_prompt) f.prompt = p->prompt + mark(*p);
    previous_prompt = p->prompt;
    fields.push_back(f);
  }
  if (fields.empty()) return 0;
  bool spaced = static_cast<int>(group_text(fields, true).size()) <= width;
  bool below =
      !spaced && static_cast<int>(group_text(fields, false).size()) > width && fields.size() == 1;
  int c = col;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    ParamField& f = fields[i];
    if (i > 0) ++c;
    f.prompt_row = row;
    f.prompt_col = c;
    if (!f.prompt.empty() && spaced) f.prompt += ' ';
    c += static_cast<int>(f.prompt.size());
    if (below) {
      f.row = row + 1;
      f.col = col;
    } else {
      f.row = row;
      f.col = c;
    }
    c = f.col + f.width + static_cast<int>(f.hint.size());
    out.push_back(f);
  }
  // A field under its prompt, and further fields of the same prompt under it.
  return below ? 2 : 1;
}

ParamScreenPage build_page(const std::vector<Block>& blocks, int line_col = -1, int line_top = 0,
                           int line_bottom = 0) {
  ParamScreenPage page;
  for (const Block& b : blocks) {
    int row = b.row;
    std::string previous_prompt;
    for (std::string_view g : b.groups)
      row += place_group(g, row, b.col, b.width, previous_prompt, page.fields);
  }
  page.line_col = line_col;
  page.line_top = line_top;
  page.line_bottom = line_bottom;
  return page;
}

std::vector<ParamScreenPage> build_user_pages() {
  std::vector<ParamScreenPage> pages;
  // Page 1: two halves, the left from column 0, the right from column 51.
  pages.push_back(build_page(
      {
          {0, 0, 65, {"J_DF"}},
          {1,
           0,
           49,
           {"J_UPUST", "J_NAPED", "J_NOWE_STA", "J_DRUK_IND", "J_INF_UJEM", "J_DOP_UJEM",
            "J_SD_RAZEM", "J_SD_Z1MAG", "J_BOGATY_R", "J_MAG_K", "J_MAG_U", "J_RD", "J_SD",
            "J_FILTR", "J_REJ_NETT", "J_DOW1_MAG"}},
          {0, 65, 15, {"J_MAG_O"}},
          {17,
           0,
           49,
           {"J_OPA", "J_MOD_OPA", "J_CENA_SR", "J_CENA_BRU", "J_PAPIER", "J_ATEST", "J_ATEST_DR",
            "J_OPA_DRUK"}},
          {1,
           51,
           29,
           {"J_FV_SYMBO", "J_ORYGINAL", "J_MAG_UU", "J_AUTO_ZAP", "J_FOLDER",   "J_NEC_M1+J_NEC_M2",
            "J_SPECYFIK", "J_FA_SORT",  "J_POZIOM", "J_ZLE_UZGO", "J_MAG_GLOW", "J_VAT",
            "J_DRU_RABA", "J_I3",       "J_EJECT",  "J_1_KOMPUT", "J_TOCZ_KAS", "J_PZ",
            "J_XKW",      "J_XKP",      "JF_KP",    "JF_KW",      "JF_NO",      "JF_KP_KW"}},
      },
      49, 1, 24));
  // Page 2: two halves above, the long texts across the screen below.
  pages.push_back(build_page(
      {
          {0,
           0,
           45,
           {"J_RAP2SK", "J_RAB_POZ", "J_GETNIP", "J_RK_CZYST", "J_ZER_NRD", "J_WIELE_W",
            "J_MAG_DRUK", "J_WW1+J_WW2", "J_STRASZYC", "J_MAG1DYSK", "J_KOD13_F5", "J_LEN_P",
            "J_SPOWOLNI", "J_OPA_DF", "J_ZPCHR", "J_ODCH", "J_GET_C_N", "J_SD_RABAT"}},
          {0,
           47,
           33,
           {"J_SD_SCAL", "J_MIN_MAX", "J_TEN_SAM", "J_ATEST_ZA", "J_DUPLIKAT", "J_PKWIU", "J_SPZ",
            "J_TEZ", "J_KRUN", "J_KOD13W", "J_MAG00", "J_INDEKS00", "J_KP_R", "J_FAKTORIN",
            "J_PP_PLIK", "J_MARZA_PZ"}},
          {18, 0, 80, {"J_REKLAMA1"}},
          {19, 16, 64, {"J_REKLAMA2"}},
          {20, 0, 80, {"J_ST_TEKST", "J_ST_TEKS1", "J_DF_NAZWA"}},
      },
      45, 0, 17));
  // Page 3: the rate codes, then one column.
  pages.push_back(build_page({
      {0, 0, 80, {"J_PTUA+J_PTUB+J_PTUC+J_PTUD+J_PTUE+J_PTUF"}},
      {2,
       0,
       80,
       {"J_SD_POPRA", "J_MAG_DOPI", "J_MAG_PRZY", "J_RAB_SD_K", "J_TANGO", "J_WZ_PRZEN",
        "J_SZUFLADA", "J_PZ_METKA", "J_WAL", "J_WAL_AUTO", "J_MIN_MARZ", "J_RABAT_AS", "J_FV_SALDO",
        "J_DATA_WAZ", "J_ED_NIP", "J_BLOKUJ_N", "J_FZ", "J_MAG_KOMI"}},
  }));
  // Every field in the order of the parameter list (the order it is edited in).
  for (ParamScreenPage& page : pages) {
    auto rank = [](const ParamField& f) {
      auto reg = parameter_registry();
      for (std::size_t i = 0; i < reg.size(); ++i)
        if (&reg[i] == f.param) return static_cast<std::ptrdiff_t>(i);
      // The counters follow J_XKP.
      const ParamInfo* xkp = find_parameter("J_XKP");
      return (xkp - reg.data()) + 1 + (f.param - counters().data());
    };
    std::stable_sort(page.fields.begin(), page.fields.end(),
                     [&](const ParamField& a, const ParamField& b) { return rank(a) < rank(b); });
  }
  return pages;
}

ParamScreenPage build_installer_page() {
  return build_page({
      {0, 24, 18, {"J_NAZWA"}},
      {2,
       0,
       80,
       {"J_UBYTEK+J_UBYTEK2", "J_RABAT29", "J_MARZA29", "J_AUTOMAT", "J_KSEF", "J_KANTY",
        "J_UZGADNIA", "J_SKLEP", "J_KOD13ZN", "J_FVZMIENI", "J_BLOKOWAC+J_KARENCJA", "J_KOPIOWAC",
        "J_GDZIE_VV", "J_FV_WZ_SC", "J_SD_GROSZ"}},
      {18, 0, 80, {"J_WITEK1", "J_WITEK2", "J_WITEK3"}},
  });
}

// ---- Editing ----

std::string number_picture(const ParamInfo& p) {
  if (p.decimals > 0)
    return std::string(std::max(1, p.width - p.decimals - 1), '9') + "." +
           std::string(p.decimals, '9');
  return std::string(std::max(1, p.width), '9');
}

bool is(const ParamInfo& p, std::string* var) {
  return p.var == ParamRef(var);
}
bool is(const ParamInfo& p, double* var) {
  return p.var == ParamRef(var);
}

// Whether a field of the page is offered at all.
bool visible(const ParamInfo& p) {
  if (!p.marker.empty() && !FILE_X(p.marker)) return false;
  if (is(p, &J_UBYTEK) || is(p, &J_UBYTEK2)) return J_UBYTEK != 0 || J_UBYTEK2 != 0;
  return true;
}

// Text values are edited at the width of their field.
void pad_to_width(const ParamInfo& p) {
  if (p.type != ParamType::kText || p.width <= 0) return;
  std::string& v = *std::get<std::string*>(p.var);
  if (static_cast<int>(v.size()) < p.width) v = PADR(v, p.width);
}

bool refuse() {
  TONE(300, 2);
  return false;
}

// The checks of a parameter's entry field; false keeps the cursor in it.
bool accepted(const ParamInfo& p) {
  if (p.type == ParamType::kNumber) {
    double v = *std::get<double*>(p.var);
    if (p.max > p.min && (v < p.min || v > p.max)) return refuse();
    return true;
  }
  if (p.type != ParamType::kText) return true;
  const std::string& v = *std::get<std::string*>(p.var);
  if (!p.allowed.empty() && std::none_of(p.allowed.begin(), p.allowed.end(),
                                         [&](const std::string& a) { return TRIM(a) == TRIM(v); }))
    return refuse();
  if (!p.forbidden.empty() && v.find_first_of(p.forbidden) != std::string::npos) return refuse();
  if (p.not_blank && ALLTRIM(v).empty()) return refuse();
  if (!p.prefix.empty() && !v.starts_with(p.prefix)) return refuse();
  if (p.document_type && !JEST_RD(v)) return false;
  return true;
}

// The minimal margin is changed only with the administrator's password.
double g_min_marza = 0;
bool HASLO_MIN() {
  if (J_MIN_MARZ == g_min_marza) return true;
  if (!HASLO(M_HASLOA)) J_MIN_MARZ = g_min_marza;
  return true;
}

// The currency of the current stock card wins over a different one typed.
bool currency_of_card() {
  xbase::WorkArea* a = stock_table();
  if (a == nullptr || a->eof() || !a->has("WALUTA")) return true;
  std::string card = a->str("WALUTA");
  if (ALLTRIM(card).empty() || TRIM(card) == TRIM(J_WAL)) return true;
  _OKNO_("Zmieniam " + TRIM(J_WAL) + " na " + TRIM(card));
  J_WAL = PADR(card, static_cast<int>(std::max(J_WAL.size(), card.size())));
  return true;
}

std::function<bool()> validation(const ParamInfo& p) {
  if (is(p, &J_MIN_MARZ)) return [&p] { return accepted(p) && HASLO_MIN(); };
  if (is(p, &J_WAL)) return [&p] { return accepted(p) && currency_of_card(); };
  for (std::string* ptu : {&J_PTUA, &J_PTUB, &J_PTUC, &J_PTUD, &J_PTUE, &J_PTUF})
    if (is(p, ptu)) return [ptu] { return SPR_PTU(*ptu); };
  return [&p] { return accepted(p); };
}

// Draws a page (with its title, if any) and reads it as one form; the key
// that ended it.
int read_page(const ParamScreenPage& page, std::string_view title = {}) {
  auto& c = con();
  c.set_color(kPageColor);
  c.clear_screen();
  if (!title.empty()) c.say(0, 0, title, "W+/N");
  if (page.line_col >= 0)
    for (int r = page.line_top; r <= page.line_bottom; ++r) c.say(r, page.line_col, "\xB3");
  ui::Form form;
  for (const ParamField& f : page.fields) {
    const ParamInfo& p = *f.param;
    if (!visible(p)) continue;
    pad_to_width(p);
    std::string prompt = f.prompt;
    if (is(p, &J_DF) && J_DF_NAZWA.starts_with("FP"))
      prompt = PADR("Co wysyłac do FP-600?"_cp, static_cast<int>(prompt.size()));
    c.say(f.prompt_row, f.prompt_col, prompt);
    if (!f.hint.empty()) c.say(f.row, f.col + f.width, f.hint);
    if (p.type == ParamType::kText) {
      form.text(f.row, f.col, *std::get<std::string*>(p.var), p.upper ? "@!" : "")
          .valid(validation(p));
    } else if (p.type == ParamType::kNumber) {
      form.number(f.row, f.col, *std::get<double*>(p.var), number_picture(p)).valid(validation(p));
    }
  }
  form.read();
  return form.last_key();
}

// ---- The rest of the parameter pages ----

// Blanks and "0" removed; nothing left matches no warehouse (glyph 179).
void clean_mag_komi() {
  std::string out;
  for (char ch : J_MAG_KOMI)
    if (ch != ' ' && ch != '0') out += ch;
  J_MAG_KOMI = out.empty() ? std::string("\xB3") : out;
}

// Values that depend on the stock table's fields.
void check_against_stock(const std::string& i3_before) {
  if (ALLTRIM(J_KOD13W).empty()) J_KOD13W = "XX";
  if (J_I3 == "3" && i3_before != "3")
    if (const xbase::Field* f = stock_field("ILOSC"); f != nullptr && f->dec == 2) J_I3 = "2";
  JEST_DF_300 = M_DRUKARKA.find("COM") != std::string::npos ||
                        M_DRUKARKA.find("DF_IP") != std::string::npos ||
                        !ALLTRIM(J_DF).empty();
  J_ZM_INDEK = "N";
  if (J_POZIOM == 0) J_POZIOM = 1;
  if (J_POZIOM > 1 && stock_table() != nullptr && stock_field("CENAM") == nullptr) J_POZIOM = 1;
  if (J_ATEST == "T" && stock_table() != nullptr && stock_field("ATEST") == nullptr) J_ATEST = "N";
}

void built_in_values() {
  for (std::string* v :
       {&J_DRUKARKA, &J_PODATEK,  &J_ZAKUPU,   &J_UPUST,    &J_KOREKTA_, &J_SREDNIA_, &J_BEZ_VIEW,
        &J_DOP_UJEM, &J_CENA_BRU, &J_ATEST,    &J_ATEST_DR, &J_OPA_DRUK, &J_PZ,       &J_1_KOMPUT,
        &J_FA_SORT,  &J_DRU_RABA, &J_ZM_INDEK, &J_REJ_NETT, &J_FILTR,    &J_WAL_AUTO})
    *v = "N";
  J_ORYGINAL = "T";
  J_PKWIU = "T";
  J_PATH = std::string(30, ' ');
  J_POZIOM = 1;
  J_OPA = "OPA";
  J_MAG_GLOW = "1";
  for (std::string* v : {&J_TOCZ_KAS, &J_CENA_SR, &J_OPA_OPA, &J_BOGATY_R, &J_SD_RAZEM, &J_SD_Z1MAG,
                         &J_INF_UJEM, &J_ZAKUPU, &J_RABAT_AS})
    *v = "T";
  J_PAPIER = 10;
  J_RD = "FV ";
  J_PP = 1;
  J_MAG_K = "K";
  J_MAG_U = "U ";
  J_SD = "SD ";
}

// The drive letter of the parameters goes to the company record.
void write_drive_letter() {
  SlotGuard keep;
  xbase::WorkArea* a = select_firma();
  if (a == nullptr || !a->has("AB")) return;
  if (!store::REC_LOCK(15)) {
    _OKNO_(kFirmaZajeta, 3);
    return;
  }
  store::Writes w;
  w += a->put_str("AB", J_NAPED);
  w += a->commit();
  w += a->unlock();
  store::shown_if_failed("Nie zapisalem napedu w firma.dbf", w.status());
}

void report(const Status& s) {
  if (!s) _OKNO_("Nie zapisalem parametrow: "_cp + s.error().message(), 3);
}

std::string vat_text(double rate) {
  return FILE_X("VAT_13_5.TXT") ? STR(rate, 4, 1) : STR(rate, 2);
}

}  // namespace

// ---- Cash counters ----

bool read_cash_counters() {
  SlotGuard keep;
  xbase::WorkArea* a = select_firma();
  if (a == nullptr || !store::REC_LOCK(15)) return false;
  JF_KW = a->num("KW");
  JF_KP = a->num("KP");
  JF_NO = a->num("NO");
  JF_WE = a->num("WE");
  if (a->has("KP_KW")) JF_KP_KW = a->num("KP_KW");
  if (a->has("KP_")) JF_KP_ = a->num("KP_");
  (void)a->unlock();  // nothing was written: only the lock goes
  return true;
}

bool write_cash_counters() {
  SlotGuard keep;
  xbase::WorkArea* a = select_firma();
  if (a == nullptr) return false;
  if (!store::REC_LOCK(15)) {
    _OKNO_(kFirmaZajeta, 3);
    return false;
  }
  bool ok = a->put_num("KW", JF_KW).ok() && a->put_num("KP", JF_KP).ok() &&
            a->put_num("NO", JF_NO).ok() && a->put_num("WE", JF_WE).ok();
  if (a->has("KP_KW")) ok = a->put_num("KP_KW", JF_KP_KW).ok() && ok;
  if (a->has("KP_")) ok = a->put_num("KP_", JF_KP_).ok() && ok;
  ok = a->commit().ok() && ok;
  (void)a->unlock();  // committed above; only the lock goes
  return ok;
}

// ---- Rate codes ----

bool SPR_PTU(std::string& code) {
  code = PADR(code, 2);
  if (code == "00" || code == "  " || code == "0 ") {
    code = " 0";
  } else if (code[1] == ' ') {
    code = std::string(" ") + code[0];
  } else if (code[0] == '0') {
    code = std::string(" ") + code[1];
  }
  return true;
}

bool VAT_DOMYSLNY(int) {
  if (ALLTRIM(J_VAT) == "ZW" || ALLTRIM(J_VAT) == "NP") return true;
  J_VAT = STR(VAL(J_VAT), 2);
  if (J_PTUA == "--") {
    J_PTUA = "23";
  } else {
    for (std::string* p : {&J_PTUA, &J_PTUB, &J_PTUC, &J_PTUD}) *p = STR(VAL(*p), 2);
  }
  const std::string rates[] = {J_PTUA, J_PTUB, J_PTUC, J_PTUD, J_PTUE, J_PTUF};
  if (std::find(std::begin(rates), std::end(rates), J_VAT) == std::end(rates)) J_VAT = J_PTUA;
  double rate = VAL(J_VAT);
  if (rate > 23 && !FILE_X("NORWEGIA.TXT")) rate = 23;
  J_VAT = vat_text(rate);
  return true;
}

bool VAT_DOMYSLNY() {
  VAT_DOMYSLNY(0);
  auto& c = con();
  std::string old = c.set_color("W+/N");
  c.say(13, J_VAT.size() > 2 ? 76 : 78, J_VAT);
  c.set_color(old);
  return true;
}

// ---- Document type check ----

bool JEST_RD(std::string_view type) {
  xbase::WorkArea* a = store::AREA(kDictionarySlot);
  if (a == nullptr) return true;
  SlotGuard keep;
  store::SELECT(kDictionarySlot);
  const std::string key = PADR(type, 3);
  bool empty = true, found = false;
  if (a->order() > 0) {
    if (a->go_top().ok() && !a->eof()) empty = false;
    found = a->seek(key).ok() && a->found();
  } else {
    for (Status s = a->go_top(); s.ok() && !a->eof(); s = a->skip(1)) {
      empty = false;
      if (PADR(a->str("RD"), 3) == key) {
        found = true;
        break;
      }
    }
  }
  if (found || empty) return true;
  TONE(300, 2);
  _OKNO_("BRAK "_cp + std::string(type) + " W SŁOWNIKU !"_cp, 2);
  return false;
}

// ---- Layouts ----

const std::vector<ParamScreenPage>& parameter_pages() {
  static const std::vector<ParamScreenPage> pages = build_user_pages();
  return pages;
}

const ParamScreenPage& installer_page() {
  static const ParamScreenPage page = build_installer_page();
  return page;
}

// ---- The user's parameter pages ----

bool PARAMETRY_PROGRAMU(int /*mode*/) {
  auto& c = con();
  console::StateGuard state(c);
  const console::ScreenRegion screen = c.save_screen();

  built_in_values();
  read_cash_counters();
  const double counters_before[] = {JF_KP, JF_KW, JF_NO, JF_KP_KW};

  // A refused file is said; the pages show the values in memory and their
  // save writes the file anew.
  (void)reload_parameters_shown(true);  // said there; the values in memory are edited
  J_ZAOKRAGL = "N";
  const std::string i3_before = J_I3;
  J_MAG00 = PADR(J_MAG00, std::max<int>(6, J_MAG00.size()));
  J_FV_SYMBO = PADR(J_FV_SYMBO, std::max<int>(4, J_FV_SYMBO.size()));
  J_MAG_U = PADR(J_MAG_U, std::max<int>(2, J_MAG_U.size()));
  J_MAG_UU = PADR(J_MAG_UU, std::max<int>(2, J_MAG_UU.size()));
  if (J_DF.size() <= 25) J_DF += std::string(15, ' ');
  g_min_marza = J_MIN_MARZ;

  const auto& pages = parameter_pages();
  for (std::size_t i = 0; i < pages.size();) {
    int key = read_page(pages[i]);
    if (key == ESC) break;
    if (key == PGUP) {
      if (i > 0) --i;
      continue;
    }
    ++i;
  }

  clean_mag_komi();
  check_against_stock(i3_before);
  const double counters_now[] = {JF_KP, JF_KW, JF_NO, JF_KP_KW};
  if (!std::equal(std::begin(counters_now), std::end(counters_now), std::begin(counters_before)))
    write_cash_counters();

  VAT_DOMYSLNY(0);
  report(save_parameters());
  write_drive_letter();
  J_ZAKUPU = "T";
  report(write_parameter_copy());

  c.restore(screen);
  return true;
}

// ---- The installer's screen ----

bool INST_VELT(bool repair) {
  auto& c = con();
  console::StateGuard state(c);
  const console::ScreenRegion screen = c.save_screen();

  if (FILE_X(kParameterFile)) {
    (void)reload_parameters_shown(true);  // said there; the installer's save writes it anew
    VAT_DOMYSLNY(0);
    if (repair && store::STACJA == 1) {
      J_I3 = "3";
      report(save_parameters());
    }
  } else {
    if (FILE_X(kParameterCopy)) {
      const ParamLoad copy = load_parameters(kParameterCopy, true);
      if (!copy.ok) _OKNO_("Nie wczytalem " + std::string(kParameterCopy) + ": " + copy.reason, 3);
    }
    VAT_DOMYSLNY(0);
    report(save_parameters());
  }
  report(write_parameter_copy());

  if (J_RAPORTY.size() == 1) J_RAPORTY = std::string(60, ' ');
  c.push_key(ENTER);
  J_WALUTA = "N";
  int key = read_page(installer_page(), "PARAMETRYZACJA PROGRAMU");

  if (key != ESC) {
    if (auto log = sys::find_any_case("operator.txt")) {
      if (J_KANTY == "N") store::shown_if_failed("Nie usunalem operator.txt", sys::remove_file(*log));
    } else if (sys::write_file_atomic(sys::resolve("operator.txt"), "")) {
      J_DAT_OPE = Date::today();
      J_TIM_OPE = store::TIME();
    }
    VAT_DOMYSLNY(0);
    report(save_parameters());
  }
  report(write_parameter_copy());
  c.restore(screen);
  return true;
}

}  // namespace velt
