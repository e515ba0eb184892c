#include "settings/param_registry.h"

#include <initializer_list>
#include <type_traits>

#include "core/text.h"
#include "core/params.h"

namespace velt {
namespace {

// Builder of one entry: the constructors fix name, type, variable, default
// and prompt; the modifiers add the checks of the entry field.
struct P : ParamInfo {
  P(std::string_view n, std::string* v, std::string def, ParamScreen s, const char* prompt_utf8,
    int w) {
    set(n, ParamType::kText, v, std::move(def), s);
    prompt = operator""_cp(prompt_utf8, std::char_traits<char>::length(prompt_utf8));
    width = w;
  }
  P(std::string_view n, double* v, double def, ParamScreen s, const char* prompt_utf8, int w,
    int dec = 0) {
    set(n, ParamType::kNumber, v, def, s);
    prompt = operator""_cp(prompt_utf8, std::char_traits<char>::length(prompt_utf8));
    width = w;
    decimals = dec;
  }
  P(std::string_view n, Date* v) { set(n, ParamType::kDate, v, Date{}, ParamScreen::kNone); }

  void set(std::string_view n, ParamType t, ParamRef v, ParamValue def, ParamScreen s) {
    name = n;
    type = t;
    var = v;
    default_value = std::move(def);
    screen = s;
  }

  P& up() {
    upper = true;
    return *this;
  }
  P& one_of(std::initializer_list<const char*> values) {
    allowed.assign(values.begin(), values.end());
    return *this;
  }
  P& no(const char* chars) {
    forbidden = chars;
    return *this;
  }
  P& filled() {
    not_blank = true;
    return *this;
  }
  P& starts(const char* text) {
    prefix = text;
    return *this;
  }
  P& doc_type() {
    document_type = true;
    return *this;
  }
  P& range(double lo, double hi) {
    min = lo;
    max = hi;
    return *this;
  }
  P& only_with(const char* marker_file) {
    marker = marker_file;
    return *this;
  }
  P& after(const char* text) {
    hint = text;
    return *this;
  }
};

constexpr ParamScreen kUser = ParamScreen::kUserPages;
constexpr ParamScreen kInst = ParamScreen::kInstaller;
constexpr ParamScreen kNone = ParamScreen::kNone;

// A yes/no parameter: "T" or "N".
P yn(std::string_view n, std::string* v, const char* def, ParamScreen s, const char* prompt) {
  return P(n, v, def, s, prompt, 1).up().one_of({"T", "N"});
}

// A text kept in the file but edited on no screen.
P kept(std::string_view n, std::string* v, std::string def) {
  int w = static_cast<int>(def.size());
  return P(n, v, std::move(def), kNone, "", w);
}
P kept(std::string_view n, double* v, double def) {
  return P(n, v, def, kNone, "", 0);
}

std::vector<ParamInfo> build() {
  std::vector<P> r;
  // User's parameter pages, in screen order.
  r.push_back(P("J_DF", &J_DF, std::string(25, ' '), kUser, "Co wysyłac do FISKALNEJ", 40).up());
  r.push_back(yn("J_UPUST", &J_UPUST, "N", kUser, "Czy chcesz zmieniac upust [%]"));
  {
    P p("J_NAPED", &J_NAPED, "A", kUser, "Naped do zapisu dowodow przez F10 [A,B,,..]", 1);
    for (char c = 'A'; c <= 'Z'; ++c) p.allowed.emplace_back(1, c);
    r.push_back(p.up());
  }
  r.push_back(yn("J_NOWE_STA", &J_NOWE_STA, "N", kUser, "Czy pomagac w wydawaniu pieniedzy"));
  r.push_back(yn("J_DRUK_IND", &J_DRUK_IND, "N", kUser, "Czy drukowac indeks na dowodach"));
  r.push_back(yn("J_INF_UJEM", &J_INF_UJEM, "T", kUser, "Czy informowac o ujemnych stanach"));
  r.push_back(yn("J_DOP_UJEM", &J_DOP_UJEM, "N", kUser, "Czy dopuscic do ujemnych stanow"));
  r.push_back(yn("J_SD_RAZEM", &J_SD_RAZEM, "T", kUser, "Czy sumowac paragony w raporcie kasowym"));
  r.push_back(
      yn("J_SD_Z1MAG", &J_SD_Z1MAG, "T", kUser, "Szybka sprzedaz na paragony (tylko z 1 mag)"));
  r.push_back(yn("J_BOGATY_R", &J_BOGATY_R, "T", kUser, "Czy robic rejestr z danymi o odbiorcy"));
  r.push_back(
      P("J_MAG_K", &J_MAG_K, "K", kUser, "Jak oznaczono magazyn kosztow", 1).no("0").filled());
  r.push_back(P("J_MAG_U", &J_MAG_U, "U ", kUser, "Jak oznaczono magazyn usług", 2).up().no("0"));
  r.push_back(P("J_RD", &J_RD, "FV ", kUser, "Jaki jest najczesciej uzywany dowod", 3).doc_type());
  r.push_back(P("J_SD", &J_SD, "SD ", kUser, "Jak oznaczono sprzedaz na paragony", 3).doc_type());
  r.push_back(yn("J_FILTR", &J_FILTR, "N", kUser, "Czy chcesz filtrowac ciagi znakow"));
  r.push_back(yn("J_REJ_NETT", &J_REJ_NETT, "N", kUser, "Czy w rejestrze podawac wartosc netto"));
  r.push_back(
      yn("J_DOW1_MAG", &J_DOW1_MAG, "T", kUser, "Czy jeden dowod tylko dla jednego magazynu"));
  r.push_back(
      P("J_MAG_O", &J_MAG_O, "O", kUser, "MAG OPAKOWAN", 1).filled().only_with("MAG_O.TXT"));
  r.push_back(P("J_OPA", &J_OPA, "OPA", kUser, "Jak oznaczono opakowanie", 3).up().filled());
  r.push_back(
      yn("J_MOD_OPA", &J_MOD_OPA, "N", kUser, "Czy sprzedajesz tylko w pełnych opakowaniach"));
  r.push_back(yn("J_CENA_SR", &J_CENA_SR, "T", kUser, "Czy stosujesz ceny sredniowazone"));
  r.push_back(yn("J_CENA_BRU", &J_CENA_BRU, "N", kUser, "Czy sprzedajesz w cenie brutto"));
  r.push_back(P("J_PAPIER", &J_PAPIER, 10, kUser, "Ile wierszy pustych dac po wydrukowaniu FV", 2));
  r.push_back(yn("J_ATEST", &J_ATEST, "T", kUser, "Czy chcesz wpisywac atest"));
  r.push_back(yn("J_ATEST_DR", &J_ATEST_DR, "N", kUser, "Czy drukowac atest na rachunkach"));
  r.push_back(
      yn("J_OPA_DRUK", &J_OPA_DRUK, "N", kUser, "Czy drukowac ilosc opakowan na rachunkach"));
  r.push_back(
      P("J_FV_SYMBO", &J_FV_SYMBO, std::string(4, ' '), kUser, "FV-numer/SYMBOL, SYMBOL", 4).up());
  r.push_back(P("J_ORYGINAL", &J_ORYGINAL, "T", kUser, "Pisac oryginal-kopia [TNX]", 1)
                  .up()
                  .one_of({"T", "N", "X"}));
  r.push_back(P("J_MAG_UU", &J_MAG_UU, "U ", kUser, "Magazyn o stanach ujemnych", 2).up().no("0"));
  r.push_back(yn("J_AUTO_ZAP", &J_AUTO_ZAP, "N", kUser, "Zapisac dowod po wydruku"));
  r.push_back(P("J_FOLDER", &J_FOLDER, std::string(12, ' '), kUser, "Folder w pliku", 12).up());
  r.push_back(P("J_NEC_M1", &J_NEC_M1, 0, kUser, "Drukarka NEC m1/m2 =", 3));
  r.push_back(P("J_NEC_M2", &J_NEC_M2, 0, kUser, "Drukarka NEC m1/m2 =", 3));
  r.push_back(yn("J_SPECYFIK", &J_SPECYFIK, "T", kUser, "Robic specyfikacje VAT"));
  r.push_back(P("J_FA_SORT", &J_FA_SORT, "N", kUser, "Sortowac przed drukiem FV", 1));
  r.push_back(P("J_POZIOM", &J_POZIOM, 1, kUser, "Ile poziomow cen sprzedazy", 2).range(0, 10));
  r.push_back(P("J_ZLE_UZGO", &J_ZLE_UZGO, "N", kUser, "Sa problemy z uzgodn.[NTR]", 1)
                  .up()
                  .one_of({"T", "N", "K", "R"}));
  r.push_back(
      P("J_MAG_GLOW", &J_MAG_GLOW, "1", kUser, "Jak oznaczono głowny mag.", 1).no("0").filled());
  r.push_back(P("J_VAT", &J_VAT, "23", kUser, "VAT domyslny", 2));
  r.push_back(yn("J_DRU_RABA", &J_DRU_RABA, "N", kUser, "Czy drukowac rabat na FV/RU"));
  r.push_back(P("J_I3", &J_I3, "2", kUser, "W polu ilosc [2..3] dzies.", 1).one_of({"2", "3"}));
  r.push_back(yn("J_EJECT", &J_EJECT, "N", kUser, "Wyrzucic papier (FV na A4)"));
  r.push_back(yn("J_1_KOMPUT", &J_1_KOMPUT, "N", kUser, "Czy 1 komputer obsługuje S"));
  r.push_back(yn("J_TOCZ_KAS", &J_TOCZ_KAS, "T", kUser, "Czy zachowac ciaglosc kasy"));
  r.push_back(
      P("J_PZ", &J_PZ, "N", kUser, "PZ drukowac w cenach sprz.", 1).up().one_of({"T", "N", "E"}));
  r.push_back(P("J_XKW", &J_XKW, "KW ", kUser, "Dowod KW oznaczono", 3).up().starts("KW"));
  r.push_back(P("J_XKP", &J_XKP, "KP ", kUser, "Dowod KP oznaczono", 3).up().starts("KP"));
  r.push_back(yn("J_RAP2SK", &J_RAP2SK, "N", kUser, "Czy korzystasz z raportu sklepu nr 2"));
  r.push_back(yn("J_RAB_POZ", &J_RAB_POZ, "N", kUser, "Rabat do kazdej pozycji na fakturze"));
  r.push_back(yn("J_GETNIP", &J_GETNIP, "N", kUser, "Szukac kontrahenta wg. pola NIP"));
  r.push_back(yn("J_RK_CZYST", &J_RK_CZYST, "N", kUser, "Czy w RK - tylko operacje gotowkowe"));
  r.push_back(yn("J_ZER_NRD", &J_ZER_NRD, "N", kUser, "Czy zerowac nr dowodow przy zam.mies."));
  r.push_back(yn("J_WIELE_W", &J_WIELE_W, "N", kUser, "Czy wiele wierszy opisuje nazwe towaru"));
  r.push_back(yn("J_MAG_DRUK", &J_MAG_DRUK, "N", kUser, "Czy drukowac nr magazynu na rachunkach"));
  r.push_back(P("J_WW1", &J_WW1, 0, kUser, "Ilosc pozycji na FV; 1-strona", 2));
  r.push_back(P("J_WW2", &J_WW2, 0, kUser, "2-strona", 2));
  r.push_back(yn("J_STRASZYC", &J_STRASZYC, "T", kUser, "Straszyc na FV naliczaniem odsetek"));
  r.push_back(
      P("J_MAG1DYSK", &J_MAG1DYSK, "N", kUser, "Przyjmowac towar z dyskietki na 1 mag TNX", 1)
          .up()
          .one_of({"T", "N", "X"}));
  r.push_back(
      P("J_KOD13_F5", &J_KOD13_F5, "131313131313 ", kUser, "Kod kreskowy konca paragonu", 13).up());
  r.push_back(P("J_LEN_P", &J_LEN_P, 4, kUser, "Do ilu znakow indeksu udzielac pomocy", 1));
  r.push_back(
      P("J_SPOWOLNI", &J_SPOWOLNI, 1, kUser, "Czas wyswietlania reszty z SD na ekranie", 1));
  r.push_back(yn("J_OPA_DF", &J_OPA_DF, "N", kUser, "Wysyłac opakowanie na drukarke fiskalna"));
  r.push_back(yn("J_ZPCHR", &J_ZPCHR, "N", kUser, "Czy jest to zaklad pracy chronionej"));
  r.push_back(yn("J_ODCH", &J_ODCH, "N", kUser, "Stosujesz ceny ewidencyjne ( Nie )"));
  r.push_back(P("J_GET_C_N", &J_GET_C_N, "T", kUser, "Edytowac na PZ cene zakupu [T/N/X]", 1)
                  .up()
                  .one_of({"T", "N", "X"}));
  r.push_back(P("J_SD_RABAT", &J_SD_RABAT, " 2", kUser, "Maksymalny % rabatu na SD", 2));
  r.push_back(yn("J_SD_SCAL", &J_SD_SCAL, "N", kUser, "Czy scalac pozycje na SD"));
  r.push_back(yn("J_MIN_MAX", &J_MIN_MAX, "N", kUser, "Edytowac stany min/max w mag."));
  r.push_back(yn("J_TEN_SAM", &J_TEN_SAM, "N", kUser, "Przerzut na ten sam indeks/DYSK"));
  r.push_back(yn("J_ATEST_ZA", &J_ATEST_ZA, "N", kUser, "Czy drukowac atest na zamow."));
  r.push_back(yn("J_DUPLIKAT", &J_DUPLIKAT, "T", kUser, "Druk w wyswietlaniu = DUPLIKAT"));
  r.push_back(P("J_PKWIU", &J_PKWIU, "T", kUser, "Na FV PKWiU,sww,CN,GTU [TNX-CG]", 1)
                  .up()
                  .one_of({"T", "N", "X", "-", "C", "G"}));
  r.push_back(P("J_SPZ", &J_SPZ, "G", kUser, "Domyslny sposob zaplaty (PTGFC)", 1)
                  .up()
                  .one_of({"G", "T", "P", "F", "K", "B", "C", "H"}));
  r.push_back(P("J_TEZ", &J_TEZ, 14, kUser, "Domyslny termin zaplaty np.14", 3).range(0, 999));
  r.push_back(yn("J_KRUN", &J_KRUN, "N", kUser, "Handel wodka (ceny urzedowe)"));
  r.push_back(P("J_KOD13W", &J_KOD13W, "28", kUser, "Kod kreskowy z wagi MEDESA", 2).up());
  r.push_back(P("J_MAG00", &J_MAG00, " ", kUser, "Nie usuwac kartotek z mag", 6).up());
  r.push_back(
      P("J_INDEKS00", &J_INDEKS00, std::string(2, ' '), kUser, "Nie usuwac kartotek o indeksie", 2)
          .up());
  r.push_back(P("J_KP_R", &J_KP_R, "C:\\KPR" + std::string(19, ' '), kUser, "KP-R", 25).up());
  r.push_back(P("J_FAKTORIN", &J_FAKTORIN, "FAKTORIN.TXT", kUser, "Faktoring w pliku", 12).up());
  r.push_back(P("J_PP_PLIK", &J_PP_PLIK, std::string(10, ' '), kUser, "Przelewy w pliku", 10).up());
  r.push_back(yn("J_MARZA_PZ", &J_MARZA_PZ, "N", kUser, "Marza tylko od ceny zakupu (PZ)"));
  r.push_back(
      P("J_REKLAMA1", &J_REKLAMA1, std::string(40, ' '), kUser, "Tekst reklamowy (wiersz 1)", 40));
  r.push_back(P("J_REKLAMA2", &J_REKLAMA2, std::string(40, ' '), kUser, "(wiersz 2)", 40));
  r.push_back(P("J_ST_TEKST", &J_ST_TEKST, std::string(80, ' '), kUser,
                "Stały tekst pod FV,RU,SD (np. Towar nie podlega reklamacji)", 80));
  r.push_back(P("J_ST_TEKS1", &J_ST_TEKS1, std::string(80, ' '), kUser,
                "Stały tekst pod FV,RU,SD (np. Towar nie podlega reklamacji)", 80));
  r.push_back(
      P("J_DF_NAZWA", &J_DF_NAZWA, "DF-300  ", kUser, "Jaka jest nazwa drukarki fiskalnej", 8)
          .up());
  r.push_back(P("J_PTUA", &J_PTUA, "--", kUser, "Stawki PTU A:", 2));
  r.push_back(P("J_PTUB", &J_PTUB, " 8", kUser, "B:", 2));
  r.push_back(P("J_PTUC", &J_PTUC, " 5", kUser, "C:", 2));
  r.push_back(P("J_PTUD", &J_PTUD, " 0", kUser, "D:", 2));
  r.push_back(P("J_PTUE", &J_PTUE, "ZW", kUser, "E:", 2));
  r.push_back(P("J_PTUF", &J_PTUF, " 0", kUser, "F:", 2).after("( nie zmieniac !!! )"));
  r.push_back(yn("J_SD_POPRA", &J_SD_POPRA, "T", kUser, "Pozwalasz poprawiac SD w czasie edycji"));
  r.push_back(P("J_MAG_DOPI", &J_MAG_DOPI, std::string(10, ' '), kUser,
                "Nowe kartoteki tylko na magazynach", 10)
                  .up());
  r.push_back(P("J_MAG_PRZY", &J_MAG_PRZY, std::string(10, ' '), kUser,
                "Nie blokowac przyjecia na magazynach", 10)
                  .up());
  r.push_back(P("J_RAB_SD_K", &J_RAB_SD_K, 0, kUser, "Rabat na SD przy zakupach wiekszych od", 3));
  r.push_back(yn("J_TANGO", &J_TANGO, "N", kUser, "Uzywasz kasy fiskalnej TANGO"));
  r.push_back(yn("J_WZ_PRZEN", &J_WZ_PRZEN, "N", kUser, "Przeniesc WZ na nowy miesiac"));
  r.push_back(yn("J_SZUFLADA", &J_SZUFLADA, "N", kUser, "Czy jest problem z otwarciem szuflady"));
  r.push_back(yn("J_PZ_METKA", &J_PZ_METKA, "N", kUser, "Czy proponowac metki przy PZ"));
  r.push_back(P("J_WAL", &J_WAL, "EUR", kUser, "Domyslna waluta dla faktur exportowych", 3).up());
  r.push_back(yn("J_WAL_AUTO", &J_WAL_AUTO, "N", kUser, "Przeliczac na walute bez pytania"));
  r.push_back(P("J_MIN_MARZ", &J_MIN_MARZ, 0, kUser, "Minimalna marza", 3)
                  .range(0, 200)
                  .only_with("MARZA.MIN"));
  r.push_back(
      yn("J_RABAT_AS", &J_RABAT_AS, "T", kUser, "Czy rabat udzielac od cen na kartotekach [T/N]"));
  r.push_back(yn("J_FV_SALDO", &J_FV_SALDO, "N", kUser,
                 "Czy pisac na koncu faktury jakie jest aktualne zadluzenie [T/N]"));
  r.push_back(yn("J_DATA_WAZ", &J_DATA_WAZ, "N", kUser,
                 "Czy pytac o date waznosci towaru przy PZ i na kartotekach [T/N]"));
  r.push_back(yn("J_ED_NIP", &J_ED_NIP, "N", kUser,
                 "Pozwolic na edycje / poprawianie NIPu podczas edycji dow. [T/N]"));
  r.push_back(yn("J_BLOKUJ_N", &J_BLOKUJ_N, "T", kUser,
                 "Blokowac tworzenie dwu roznych kartotek o tym samym NIPie [T/N]"));
  r.push_back(
      P("J_FZ", &J_FZ, "FZ ", kUser, "Jak oznaczono faktury zaliczkowe (np. FZ lub FZZ czy Fx)", 3)
          .up()
          .starts("F"));
  r.push_back(P("J_MAG_KOMI", &J_MAG_KOMI, "\xB3", kUser,
                "Jak oznaczono magazyny z towarem wzietym w KOMIS", 10)
                  .up());

  // Installer's screen.
  r.push_back(P("J_NAZWA", &J_NAZWA, " HANDEL I MAGAZYN ", kInst, "", 18));
  r.push_back(P("J_UBYTEK", &J_UBYTEK, 0, kInst, "Wskaznik proc. ubytku [1]", 3, 1));
  r.push_back(P("J_UBYTEK2", &J_UBYTEK2, 0, kInst, "[2]", 3, 1));
  r.push_back(P("J_RABAT29", &J_RABAT29, "3", kInst, "Rabat na karte st.klienta", 1)
                  .only_with("KARTA29.TXT"));
  r.push_back(P("J_MARZA29", &J_MARZA29, "20", kInst, "Marza na karte st.klienta", 2)
                  .only_with("KARTA29.TXT"));
  r.push_back(
      yn("J_AUTOMAT", &J_AUTOMAT, "N", kInst, "Czy automatycznie ksiegować po wydrukowaniu"));
  r.push_back(yn("J_KSEF", &J_KSEF, "N", kInst,
                 "Czy program ma automatycznie generować pliki KSeF XML po zaksiegowaniu faktury"));
  r.push_back(yn("J_KANTY", &J_KANTY, "N", kInst, "Czy pamietac wszystkie kombinacje operatora"));
  r.push_back(yn("J_UZGADNIA", &J_UZGADNIA, "T", kInst,
                 "Czy uzgadniac kartoteki przed zamknieciem miesiaca"));
  r.push_back(yn("J_SKLEP", &J_SKLEP, "N", kInst, "Czy program obsluguje SKLEP (zmiana rd przy F4)")
                  .after("  (daj N)"));
  r.push_back(
      yn("J_KOD13ZN", &J_KOD13ZN, "N", kInst, "Czy pole KOD13 jest znakowe ( N - ust. domyslne )"));
  r.push_back(yn("J_FVZMIENI", &J_FVZMIENI, "T", kInst,
                 "Czy dowody sprzedazy zmieniaja stany magazynowe [T]")
                  .after("  (daj T)"));
  r.push_back(yn("J_BLOKOWAC", &J_BLOKOWAC, "N", kInst,
                 "Czy blokowac sprzedaz niesolidnym platnikom [N/T]"));
  r.push_back(P("J_KARENCJA", &J_KARENCJA, 10, kInst, "Ilosc dni karencji", 3));
  r.push_back(yn("J_KOPIOWAC", &J_KOPIOWAC, "N", kInst,
                 "Czy robic kopie bezpieczenstwa przy wyjsciu [N/T]"));
  r.push_back(P("J_GDZIE_VV", &J_GDZIE_VV, " ", kInst, "w jakim napedzie robic kopie", 1));
  r.push_back(yn("J_FV_WZ_SC", &J_FV_WZ_SC, "N", kInst,
                 "FV do WZ-scalac pozycje wg.klucza mag+indeks [N/T]"));
  r.push_back(yn("J_SD_GROSZ", &J_SD_GROSZ, "N", kInst,
                 "SD uzgadniac do raportu fiskalnego dobowego [N/T]"));
  r.push_back(P("J_WITEK1", &J_WITEK1, std::string(35, ' '), kInst, "1 opcja instalatora", 35));
  r.push_back(P("J_WITEK2", &J_WITEK2, std::string(35, ' '), kInst, "2 opcja instalatora", 35));
  r.push_back(P("J_WITEK3", &J_WITEK3, std::string(35, ' '), kInst, "3 opcja instalatora", 35));

  // On no screen, or set by the program itself.
  r.push_back(kept("J_ZAOKRAGL", &J_ZAOKRAGL, "N"));
  r.push_back(kept("J_JPK", &J_JPK, "C:\\JPK" + std::string(14, ' ')));
  r.push_back(kept("J_CDN", &J_CDN, "C:\\CDN_XML" + std::string(10, ' ')));
  r.push_back(kept("J_CO_SCALI", &J_CO_SCALI, ",SD," + std::string(76, ' ')));
  r.push_back(kept("J_JPKM_NAZ", &J_JPKM_NAZ, std::string(30, ' ')));
  r.push_back(kept("J_JPKM_PZ", &J_JPKM_PZ, std::string(30, ' ')));
  r.push_back(kept("J_JPKM_WZ", &J_JPKM_WZ, std::string(30, ' ')));
  r.push_back(kept("J_JPKM_RW", &J_JPKM_RW, std::string(30, ' ')));
  r.push_back(kept("J_JPKM_MM", &J_JPKM_MM, std::string(30, ' ')));
  r.push_back(kept("J_CDN_KSEF", &J_CDN_KSEF, "T"));
  r.push_back(kept("J_SETMAG", &J_SETMAG, "A"));
  r.push_back(kept("J_SETZO", &J_SETZO, std::string(3, ' ')));
  r.push_back(kept("J_SETNAZWA", &J_SETNAZWA, "AAAAAAAA"));
  r.push_back(kept("J_DRUK", &J_DRUK, std::string(7, ' ')));
  r.push_back(kept("J_HASLOP", &J_HASLOP, "WELM"));
  r.push_back(kept("J_METKI_IL", &J_METKI_IL, 10));
  r.push_back(kept("J_LOGO", &J_LOGO, std::string(10, ' ')));
  r.push_back(kept("J_COM", &J_COM, "1"));
  r.push_back(kept("J_KATALOG", &J_KATALOG, std::string(8, ' ')).up());
  r.push_back(kept("J_GDZIE", &J_GDZIE, "A").up());
  r.push_back(kept("J_MAGAZYN", &J_MAGAZYN, std::string(60, ' ')));
  r.push_back(kept("J_USUN_PL", &J_USUN_PL, "0"));
  r.push_back(kept("J_PATH", &J_PATH, std::string(30, ' ')));
  r.push_back(kept("J_FF2", &J_FF2, std::string(29, ' ')));
  r.push_back(kept("J_PRODUKCJ", &J_PRODUKCJ, std::string(40, ' ')));
  r.push_back(kept("J_HANDEL", &J_HANDEL, std::string(40, ' ')));
  r.push_back(kept("J_USLUGI", &J_USLUGI, std::string(40, ' ')));
  r.push_back(kept("J_INNE", &J_INNE, std::string(40, ' ')));
  r.push_back(kept("J_PTUZ", &J_PTUZ, " 0"));
  r.push_back(kept("J_NEC1", &J_NEC1, "N"));
  r.push_back(kept("J_NEC2", &J_NEC2, "N"));
  r.push_back(kept("J_KOLOR", &J_KOLOR, "T"));
  r.push_back(kept("J_WALUTA", &J_WALUTA, "N"));
  r.push_back(kept("J_RAPORTY", &J_RAPORTY, std::string(60, ' ')));
  r.push_back(kept("J_ARCHIWUM", &J_ARCHIWUM, std::string(60, ' ')));
  r.push_back(P("J_DAT_OPE", &J_DAT_OPE));
  r.push_back(kept("J_TIM_OPE", &J_TIM_OPE, std::string(8, ' ')));
  r.push_back(kept("J_SD0_LOJA", &J_SD0_LOJA, "1"));
  r.push_back(kept("J_SD1_LOJA", &J_SD1_LOJA, "2"));
  r.push_back(kept("J_SD2_LOJA", &J_SD2_LOJA, "3"));
  r.push_back(kept("J_ZAKUPU", &J_ZAKUPU, "T"));
  r.push_back(kept("J_KOREKTA_", &J_KOREKTA_, "N"));
  r.push_back(kept("J_SREDNIA_", &J_SREDNIA_, "N"));
  r.push_back(kept("J_BEZ_VIEW", &J_BEZ_VIEW, "N"));
  r.push_back(kept("J_DRUKARKA", &J_DRUKARKA, "N"));
  r.push_back(kept("J_PODATEK", &J_PODATEK, "N"));
  r.push_back(kept("J_OPA_OPA", &J_OPA_OPA, "T"));
  r.push_back(kept("J_ZM_INDEK", &J_ZM_INDEK, "N"));
  r.push_back(kept("J_PP", &J_PP, 1));
  r.push_back(kept("J_RABAT_ZB", &J_RABAT_ZB, "N"));
  r.push_back(kept("J_NODB1", &J_NODB1, "N"));
  return {r.begin(), r.end()};
}

}  // namespace

std::span<const ParamInfo> parameter_registry() {
  static const std::vector<ParamInfo> registry = build();
  return registry;
}

const ParamInfo* find_parameter(std::string_view name) {
  std::string key = UPPER(ALLTRIM(name));
  for (const ParamInfo& p : parameter_registry())
    if (p.name == key) return &p;
  return nullptr;
}

ParamValue param_value(const ParamInfo& p) {
  return std::visit([](auto* var) -> ParamValue { return *var; }, p.var);
}

bool set_param_value(const ParamInfo& p, const ParamValue& v) {
  return std::visit(
      [&v](auto* var) {
        using T = std::remove_pointer_t<decltype(var)>;
        const T* value = std::get_if<T>(&v);
        if (value == nullptr) return false;
        *var = *value;
        return true;
      },
      p.var);
}

void reset_parameters() {
  for (const ParamInfo& p : parameter_registry()) set_param_value(p, p.default_value);
}

}  // namespace velt
