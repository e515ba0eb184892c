#include "settings/parameter_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/sys/io.h"
#include "platform/sys/test_dir.h"
#include "settings/param_registry.h"
#include "core/params.h"

namespace velt {
namespace {

using velt::testing::TestDir;

// The values the variables have before any test touches them.
const std::vector<ParamValue> kInitialValues = [] {
  std::vector<ParamValue> v;
  for (const ParamInfo& p : parameter_registry()) v.push_back(param_value(p));
  return v;
}();

// ---- Bytes of a saved-variables file, made by hand ----
std::string le_double(double d) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &d, 8);  // the test machines are little-endian
  return out;
}

// One entry as xBase programs write it: the type letter with its high bit.
std::string entry(const std::string& name, char type, const std::string& value, int len,
                  int dec = 0, bool high_bit = true) {
  std::string h(32, '\0');
  name.copy(h.data(), name.size());
  h[11] = static_cast<char>(type | (high_bit ? 0x80 : 0));
  h[16] = static_cast<char>(len);
  h[17] = static_cast<char>(dec);
  return h + value;
}
std::string text(const std::string& name, const std::string& v) {
  return entry(name, 'C', v + '\0', static_cast<int>(v.size() + 1));
}
const std::string kEnd = "\x1A";

class ParameterFile : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_parameters();
    forget_parameter_file();
    LJ_DF_NAZWA.clear();
  }
  void TearDown() override {
    reset_parameters();
    forget_parameter_file();
    LJ_DF_NAZWA.clear();
  }
  // Loads the file as a workstation starting afresh would.
  ParamLoad fresh_load(std::string_view file = kParameterFile) {
    reset_parameters();
    forget_parameter_file();
    return load_parameters(file);
  }
  TestDir dir_;
};

TEST(ParamRegistry, EntriesMatchTheirVariables) {
  std::set<std::string_view> names;
  auto reg = parameter_registry();
  for (std::size_t i = 0; i < reg.size(); ++i) {
    const ParamInfo& p = reg[i];
    EXPECT_TRUE(names.insert(p.name).second) << p.name << " listed twice";
    EXPECT_TRUE(p.name.starts_with("J_") && p.name.size() <= 10) << p.name;
    EXPECT_EQ(p.var.index(), p.default_value.index()) << p.name;
    EXPECT_EQ(kInitialValues[i], p.default_value) << p.name << ": declared default differs";
  }
  EXPECT_EQ(find_parameter("j_upust"), find_parameter("J_UPUST"));
  EXPECT_EQ(find_parameter("J_NIEMA"), nullptr);
}

TEST_F(ParameterFile, SavedValuesReadBack) {
  J_UPUST = "T";
  J_ST_TEKST = std::string(79, 'x') + "\xA5";  // a CP852 letter kept as a byte
  J_UBYTEK = 2.5;
  J_TEZ = 30;
  J_DAT_OPE = Date::from_ymd(2024, 5, 31);
  ASSERT_TRUE(save_parameters());

  ParamLoad r = fresh_load();
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_TRUE(r.notes.empty());
  EXPECT_EQ(J_UPUST, "T");
  EXPECT_EQ(J_ST_TEKST, std::string(79, 'x') + "\xA5");
  EXPECT_EQ(J_UBYTEK, 2.5);
  EXPECT_EQ(J_TEZ, 30);
  EXPECT_EQ(J_DAT_OPE, Date::from_ymd(2024, 5, 31));
  EXPECT_EQ(J_WAL, "EUR") << "a default saved and read back";

  // The bytes as other xBase programs expect them.
  std::string bytes = dir_.read("parametr.mem");
  ASSERT_EQ(bytes.back(), '\x1A');
  auto at = bytes.find(std::string("J_UPUST") + '\0');
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(bytes[at + 11]), 0xC3);
  EXPECT_EQ(bytes[at + 16], 2) << "text length counts the NUL";
  EXPECT_EQ(bytes.substr(at + 32, 2), std::string("T") + '\0');
  at = bytes.find(std::string("J_TEZ") + '\0');
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(bytes[at + 11]), 0xCE);
  EXPECT_EQ(bytes.substr(at + 32, 8), le_double(30));
  at = bytes.find(std::string("J_DAT_OPE") + '\0');
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(bytes[at + 11]), 0xC4);
  EXPECT_EQ(bytes.substr(at + 32, 8), le_double(2460462)) << "Julian day of 31.05.2024";
}

// A save failing at any of its writes, syncs or renames reports the failure
// and leaves the file as it was; the next save writes it whole.
TEST_F(ParameterFile, AFailedSaveLeavesTheOldFile) {
  J_UPUST = "N";
  ASSERT_TRUE(save_parameters());
  const std::string old = dir_.read("parametr.mem");
  sys::faults::Scope scope;
  for (const sys::IoOp op : {sys::IoOp::kWrite, sys::IoOp::kSync, sys::IoOp::kRename}) {
    sys::faults::disarm();
    J_UPUST = "T";
    ASSERT_TRUE(save_parameters());
    const std::uint64_t calls = sys::faults::count(op);
    ASSERT_GT(calls, 0u);
    J_UPUST = "N";
    ASSERT_TRUE(save_parameters());
    for (std::uint64_t nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE(std::to_string(static_cast<int>(op)) + "/" + std::to_string(nth));
      J_UPUST = "T";
      sys::faults::arm(op, nth);
      EXPECT_FALSE(save_parameters());
      sys::faults::disarm();
      EXPECT_EQ(dir_.read("parametr.mem"), old);
      ASSERT_TRUE(save_parameters());
      ParamLoad r = fresh_load();
      ASSERT_TRUE(r.ok) << r.reason;
      EXPECT_EQ(J_UPUST, "T");
      J_UPUST = "N";
      ASSERT_TRUE(save_parameters());
    }
  }
}

TEST_F(ParameterFile, ReadsAFileOfAnotherProgramAndKeepsUnknownNames) {
  const std::string unknown_text = text("J_NOWY", "abc");
  const std::string unknown_flag = entry("X_FLAG", 'L', "\x01", 1);
  dir_.write("PARAMETR.MEM",  // an older installation's upper-case name
             text("J_UPUST", "T") + entry("J_PAPIER", 'N', le_double(12), 10) +
                 entry("J_TEZ", 'N', le_double(21), 10, 0, /*high_bit=*/false) +
                 entry("J_DAT_OPE", 'D', le_double(2460462), 1) + unknown_text + unknown_flag +
                 text("J_WAL", "USD") + kEnd);

  ParamLoad r = load_parameters();
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_EQ(J_UPUST, "T");
  EXPECT_EQ(J_PAPIER, 12);
  EXPECT_EQ(J_TEZ, 21);
  EXPECT_EQ(J_DAT_OPE, Date::from_ymd(2024, 5, 31));
  EXPECT_EQ(J_WAL, "USD");

  // The unknown variables survive a save, even when the file is gone by
  // then, and go into the copy too.
  ASSERT_TRUE(sys::remove_file(dir_ / "PARAMETR.MEM"));
  ASSERT_TRUE(save_parameters());
  ASSERT_TRUE(write_parameter_copy());
  for (const char* file : {"parametr.mem", "parametr.txt"}) {
    std::string bytes = dir_.read(file);
    EXPECT_NE(bytes.find(unknown_text), std::string::npos) << file;
    EXPECT_NE(bytes.find(unknown_flag), std::string::npos) << file;
    ASSERT_TRUE(fresh_load(file).ok) << file;
    EXPECT_EQ(J_WAL, "USD") << file;
  }
}

TEST_F(ParameterFile, LoadIsAdditive) {
  dir_.write("parametr.mem", text("J_UPUST", "N") + kEnd);
  J_UPUST = "T";
  J_WAL = "USD";
  ASSERT_TRUE(load_parameters().ok);
  EXPECT_EQ(J_UPUST, "N");
  EXPECT_EQ(J_WAL, "USD") << "missing from the file: keeps its value";
}

TEST_F(ParameterFile, WrongTypeIsSkippedWithANote) {
  dir_.write("parametr.mem", text("J_PAPIER", "12") + text("J_UPUST", "T") + kEnd);
  ParamLoad r = load_parameters();
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_NE(r.notes[0].find("J_PAPIER"), std::string::npos);
  EXPECT_EQ(J_PAPIER, 10);
  EXPECT_EQ(J_UPUST, "T");
}

TEST_F(ParameterFile, DamagedFileIsRefusedWhole) {
  const std::string good = text("J_UPUST", "N");
  const std::string next = text("J_WAL", "USD");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no end mark", good + next},
      {"cut in a header", good + next.substr(0, 20)},
      {"cut in a value", good + next.substr(0, 34)},
      {"unknown type", good + entry("J_WAL", 'X', "USD", 4) + kEnd},
      {"bad name", good + text("J_W\x01L", "USD") + kEnd},
      {"text of no length", good + entry("J_WAL", 'C', "", 0) + kEnd},
  };
  for (const Case& c : cases) {
    dir_.write("parametr.mem", c.bytes);
    J_UPUST = "T";
    J_WAL = "PLN";
    ParamLoad r = load_parameters();
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.reason.empty()) << c.what;
    EXPECT_EQ(J_UPUST, "T") << c.what << ": nothing taken from a refused file";
    EXPECT_EQ(J_WAL, "PLN") << c.what;
  }
  EXPECT_FALSE(load_parameters("brak.mem").ok);
}

TEST_F(ParameterFile, ConcurrentSavesKeepEachOthersChanges) {
  ASSERT_TRUE(save_parameters());
  ASSERT_TRUE(load_parameters().ok);
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  // Both workstations read the file, then save their own changes at once.
  auto workstation = [&](double* mine) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::close(go[1]);
    char c;
    (void)::read(go[0], &c, 1);
    try {
      for (int i = 101; i <= 110; ++i) {
        *mine = i;
        if (!save_parameters()) ::_exit(1);
      }
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  };
  pid_t a = workstation(&J_TEZ);
  pid_t b = workstation(&J_KARENCJA);
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : {a, b}) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ParamLoad r = fresh_load();
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_EQ(J_TEZ, 110);
  EXPECT_EQ(J_KARENCJA, 110);
}

TEST_F(ParameterFile, SaveOnlyWritesWhatThisProcessChanged) {
  ASSERT_TRUE(save_parameters());
  ASSERT_TRUE(load_parameters().ok);
  // Another workstation changes J_WAL meanwhile.
  std::string other = dir_.read("parametr.mem");
  auto at = other.find(std::string("J_WAL") + '\0');
  ASSERT_NE(at, std::string::npos);
  other.replace(at + 32, 3, "USD");
  dir_.write("parametr.mem", other);

  J_UPUST = "T";
  ASSERT_TRUE(save_parameters());
  ASSERT_TRUE(fresh_load().ok);
  EXPECT_EQ(J_UPUST, "T");
  EXPECT_EQ(J_WAL, "USD");
}

TEST_F(ParameterFile, FileKeepsTheInstallationsFiscalModel) {
  J_DF_NAZWA = "DF-300  ";
  ASSERT_TRUE(save_parameters());
  // The operator's printer setting puts another model in force for this run.
  LJ_DF_NAZWA = J_DF_NAZWA;
  J_DF_NAZWA = "FP-600    ";
  J_UPUST = "T";
  ASSERT_TRUE(save_parameters());
  ASSERT_TRUE(write_parameter_copy());
  EXPECT_EQ(J_DF_NAZWA, "FP-600    ") << "set back after the save";

  // A screen reloading the file keeps the operator's model in force and
  // takes the file's model as the installation's.
  std::string bytes = dir_.read("parametr.mem");
  auto at = bytes.find(std::string("J_DF_NAZWA") + '\0');
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(bytes.substr(at + 32, 8), "DF-300  ");
  bytes.replace(at + 32, 8, "DF-300W ");
  dir_.write("parametr.mem", bytes);
  ASSERT_TRUE(load_parameters(kParameterFile, /*keep_operator_model=*/true).ok);
  EXPECT_EQ(J_DF_NAZWA, "FP-600    ");
  EXPECT_EQ(LJ_DF_NAZWA, "DF-300W ");

  ASSERT_TRUE(fresh_load("parametr.txt").ok);
  EXPECT_EQ(J_DF_NAZWA, "DF-300  ");
  EXPECT_EQ(J_UPUST, "T");
}

TEST_F(ParameterFile, CorrectionPasswordIsStoredHashed) {
  ASSERT_TRUE(save_parameters());
  ASSERT_TRUE(write_parameter_copy());
  EXPECT_EQ(dir_.read("parametr.mem").find("WELM"), std::string::npos);
  EXPECT_EQ(dir_.read("parametr.txt").find("WELM"), std::string::npos);
  ASSERT_TRUE(fresh_load().ok);
  EXPECT_TRUE(correction_password_matches("welm"));
  EXPECT_FALSE(correction_password_matches("WELX"));

  ASSERT_TRUE(set_correction_password("Tajne"));
  ASSERT_TRUE(save_parameters());
  ASSERT_TRUE(fresh_load().ok);
  EXPECT_TRUE(correction_password_matches("TAJNE"));
  EXPECT_FALSE(correction_password_matches("WELM"));
}

TEST_F(ParameterFile, ClearPasswordOfAnOlderFileIsConverted) {
  dir_.write("parametr.mem", text("J_HASLOP", "ABCD") + kEnd);
  ASSERT_TRUE(load_parameters().ok);
  EXPECT_TRUE(correction_password_matches("abcd"));
  EXPECT_EQ(dir_.read("parametr.mem").find("ABCD"), std::string::npos);
  ASSERT_TRUE(fresh_load().ok);
  EXPECT_TRUE(correction_password_matches("ABCD"));
}

TEST_F(ParameterFile, ConvertingAClearPasswordKeepsANewOneSavedElsewhere) {
  dir_.write("parametr.mem", text("J_HASLOP", "ABCD") + kEnd);
  ASSERT_TRUE(load_parameters().ok);
  // Another workstation sets a new password and saves it (hashed).
  {
    std::string held = J_HASLOP;
    ASSERT_TRUE(set_correction_password("NOWE"));
    dir_.write("parametr.mem", text("J_HASLOP", J_HASLOP) + kEnd);
    J_HASLOP = held;
  }
  J_UPUST = "T";
  ASSERT_TRUE(save_parameters());
  ASSERT_TRUE(fresh_load().ok);
  EXPECT_TRUE(correction_password_matches("NOWE"));
  EXPECT_EQ(J_UPUST, "T");
}

}  // namespace
}  // namespace velt
