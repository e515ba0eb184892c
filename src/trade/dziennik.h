#pragma once
// The posting unit's journal: the changes of one unit, written and flushed
// before the first table write, each noted done as it is applied, and
// finished at the next start when the workstation stopped in between.
// Internal to the trade module.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/xbase/record.h"

namespace velt::trade::detail {

struct Zmiana {
  char rodzaj = 'U';         // U update, A append, D delete, L ledger note
  int slot = 0;              // table slot
  std::uint32_t recno = 0;   // U, D: the record; A: the table's count when planned
  std::string przed, po;     // U: record images before and after; A: the record
  std::string klucz;         // A: the key that proves the record exists; L: the ledger line
};

struct Dziennik {
  // 'P' posting (journal and ledger removed when done), 'S' deletion
  // (journal removed), 'K' correction taken out (journal kept with the
  // original until the document is posted again).
  char stan = 'P';
  std::string naglowek;              // K: the original header image (dowod)
  std::vector<std::string> linie;    // K: the original line images (dow)
  std::vector<Zmiana> zmiany;
  std::vector<bool> zrobione;        // read back: changes noted done (each, or all with "D *")
  bool kompletny = false;
};

// Writes the journal whole (temporary name, flushed, renamed).
bool ZAPISZ_DZIENNIK(const Dziennik& d);
// Reads this workstation's journal; false when there is none.
bool CZYTAJ_DZIENNIK(Dziennik& d);
bool USUN_DZIENNIK();
// Notes change n done.
bool ZROBIONE(int n);
// Notes every change done ("D *").
bool ZROBIONE_WSZYSTKIE();

// Applies change n. `odzysk`: the workstation's locks were lost (start):
// the record is locked first; an update whose fields already hold their new
// values counts as done, one whose fields hold their old values is merged
// into the record as it is now (OCEN); an append or ledger note already
// present counts as done. False when a record could not be locked or
// written (said on screen).
bool ZASTOSUJ(const Zmiana& z, bool odzysk);
// Applies the journal's changes not yet noted done (`odzysk`: at start,
// see ZASTOSUJ), the appends that follow each other into one table in one
// write, and notes them all done at once ("D *"): a change applied before a
// stop is recognised at the start by its record (OCEN) or, for an append,
// by its key, so a unit must not update one record twice. False when a
// change could not be applied (said on screen).
bool apply_journal(const Dziennik& d, bool odzysk);
// Takes the tables the journal's changes wrote, and the slots `also`, to
// the disk (one sync of the filesystem where the disks are local) before
// the journal that could redo them goes away.
bool commit_journal_tables(const Dziennik& d, std::initializer_list<int> also);

// Applies appends to one table in one step (not at the start: there each
// append is looked for first).
bool DOPISZ(int slot, const std::vector<const Zmiana*>& dopisania);

// What an update not noted done finds in its record: the fields it changes
// hold their new values (applied before the stop), their old values (not
// applied; other fields may have changed), or neither (changed by somebody
// else since: the guard was bypassed).
enum class Ocena { kZrobiona, kNiezrobiona, kNiejasna };
Ocena OCEN(const xbase::Record& przed, const xbase::Record& po, const xbase::Record& teraz);

// Sets the guard of the records that unfinished journals still owe
// updates (store::STRAZ_REKORDU): a record named by a complete journal of
// any workstation whose update is not noted done cannot be locked until
// that workstation finishes the journal (its own unit applying it aside).
void PILNUJ_REKORDOW();

// Field by field merge of an update into the record as it is now: numbers
// move by their change, other fields that changed take their new value.
void SCAL(const xbase::Record& przed, const xbase::Record& po, xbase::Record& teraz);

}  // namespace velt::trade::detail
