#pragma once
// The entry form: fields placed at a row and column, each bound to a
// variable of the caller, edited one at a time.
//
// Pictures. A picture is an optional function part ("@" and letters, ended
// by a blank) and a template:
//   template  9 digit, # digit/blank/sign, A letter, N letter or digit,
//             X any character, ! any character made upper case, L and Y
//             logical letters; every other character is a literal kept in
//             place ("99-999", "!!.!!", "99:99:99", "999 999 999", "99.99%").
//             Literals are part of a text variable's value.
//   functions @! all upper case, @Z a zero number shows blank, @K the first
//             key typed at the start of the field clears it, @D a date.
// Numbers take their decimals from the template ("999999.99"); digits typed
// at the start replace the old value and fill from the left, and "." or ","
// jumps to the decimals. Dates are entered as dd.mm.yyyy.
//
// Keys in a field: characters are typed (insert mode at the start of every
// form; Ins toggles it and the cursor shows it: block for insert, underline
// for overwrite; dates and logicals are always overwritten), Left, Right,
// Home, End move, Backspace, Del and Ctrl-Y (to the end) delete, Ctrl-U
// undoes the field's changes. A field is left only with Enter, Up, Down,
// PgUp, PgDn, Ctrl-W (or a key given to end_on) or Esc: a full field does
// not jump on. Up on the first field and Down on the last stay; Enter
// on the last field, PgUp, PgDn and Ctrl-W end the form; Esc abandons it and
// every bound variable gets its value from before the form back.
//
// A field's variable is assigned when the field is left (so validation and
// pre-conditions see the new values), then its validation runs: a field is
// not left (except with Esc) while its validation returns false. A field
// whose pre-condition returns false is skipped in the direction of travel.
// The active field is drawn in the enhanced colour (second pair in force),
// the others in the fifth pair when the colour string has one, else also
// in the enhanced colour; a field may carry its own "unselected,selected".
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/date.h"

namespace velt::ui {

class Form;

class GetField {
 public:
  enum class Type { kText, kNumber, kDate, kLogical };

  GetField& valid(std::function<bool()> check);
  GetField& when(std::function<bool()> condition);
  // Shown as blanks while the condition holds (edited with its value).
  GetField& blank_if(std::function<bool()> condition);
  GetField& color(std::string spec);
  // Characters of `chars` typed while the field is blank and the cursor at
  // its start end the field (as Enter does) and are typed into the next
  // field, which they replace: a tax number typed into its prefix field.
  GetField& hand_on(std::string chars);
  // While the pre-condition is false the field is not shown at all (blanks
  // in the standard colour): a field that belongs to some records only.
  GetField& hide_when_skipped();

  Type type() const { return type_; }
  bool is_numeric() const { return type_ == Type::kNumber; }
  int row() const { return row_; }
  int col() const { return col_; }
  int width() const { return static_cast<int>(buffer_.size()); }
  // What the field shows (while edited: the text being typed).
  const std::string& buffer() const { return buffer_; }

  // For the calculator, while this is the active field: the number the
  // field holds as edited, and putting a new one into it.
  double number() const;
  // False (and nothing changed) when the value does not fit the picture.
  bool set_number(double value);

 private:
  friend class Form;
  using Var = std::variant<std::string*, double*, Date*, bool*>;
  GetField(int row, int col, Var var, Type type, std::string_view picture);

  bool editable(int pos) const;
  int first_editable() const;
  int last_editable() const;
  int next_editable(int pos) const;  // -1 when none
  int prev_editable(int pos) const;
  int run_end(int pos) const;           // last position of the editable run of pos
  char accept(int pos, int key) const;  // the character stored, 0 refused

  std::string format_value() const;  // the variable shown by the picture
  std::string number_picture() const;
  double buffer_number() const;
  void load();    // buffer from the variable
  bool assign();  // variable from the buffer; false: invalid
  void show(bool active) const;
  void place_cursor() const;

  // Editing.
  void type_char(int key, bool insert);
  void delete_at(int pos);
  void to_decimals();
  void home() { pos_ = first_editable(); }
  void end();

  int row_, col_;
  Var var_;
  Type type_;
  std::string funcs_;
  std::string tmpl_;
  std::string buffer_;
  std::string original_;  // buffer when the field was entered (Ctrl-U)
  std::function<bool()> valid_;
  std::function<bool()> when_;
  std::function<bool()> blank_;
  std::string color_;
  std::string hand_on_;
  bool hide_when_skipped_ = false;
  int pos_ = 0;
  int scroll_ = 0;          // "@S<n>": width of the window, 0 when not scrolling
  mutable int offset_ = 0;  // first character in the window
  bool type_out_ = false;  // the last position was typed: no more characters
  bool clear_ = false;     // the first key typed at the start clears the field
  bool changed_ = false;
  Form* form_ = nullptr;
};

class Form {
 public:
  Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  GetField& text(int row, int col, std::string& var, std::string_view picture = {});
  GetField& number(int row, int col, double& var, std::string_view picture = {});
  GetField& date(int row, int col, Date& var, std::string_view picture = {});
  GetField& logical(int row, int col, bool& var, std::string_view picture = {});

  // Further keys that end the form as PgDn does (validation first).
  Form& end_on(int key);
  // Every field behaves as with @K: the first character typed at the start
  // of a field replaces its whole text (search forms that keep the last
  // conditions).
  Form& first_key_replaces();

  // Shows every field, then edits them from the first. True when the form
  // ended other than by Esc.
  bool read();
  // The key that ended the form.
  int last_key() const { return last_key_; }
  // Whether any variable was changed by the form.
  bool updated() const { return updated_; }
  // Removes every field (the form can be built again).
  void clear() { fields_.clear(); }
  // Draws every field with its variable's value, unselected.
  void display() const;

 private:
  friend class GetField;
  GetField& add(std::unique_ptr<GetField> f);
  // Edits one field; returns the key that left it.
  int edit(GetField& f);

  std::vector<std::unique_ptr<GetField>> fields_;
  std::set<int> end_keys_;
  bool first_key_replaces_ = false;
  int carried_ = 0;  // a key handed on to the next field
  bool insert_ = true;
  int last_key_ = 0;
  bool updated_ = false;
};

// The field being edited right now, nullptr outside a form.
GetField* active_get();

}  // namespace velt::ui
