#include "core/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sys/test_dir.h"

namespace velt {
namespace {

using velt::testing::TestDir;

const char* kIni =
    "; settings of the workstations\r\n"
    "[System]\r\n"
    "Mode=TERMINAL\r\n"
    "PrinterName=SysPrinter\r\n"
    "DF_IpAddr=10.0.0.1\r\n"
    "Com1IpPort=4001\r\n"
    "\r\n"
    "[KASA1]\r\n"
    "printername = Kasa1Printer\r\n"
    "Mode=Other\r\n"
    "DF_IpAddr=\r\n"
    "Com1IpPort= 5001\r\n";

class Config : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("vat.ini", kIni);
    ::setenv("COMPUTERNAME", "KASA1", 1);
    set_cfg_message_hook([this](std::string_view m) { messages_.emplace_back(m); });
    set_cfg_unknown_handler([this](std::string_view n) { unknown_.emplace_back(n); });
  }
  void TearDown() override {
    ::unsetenv("COMPUTERNAME");
    set_cfg_message_hook({});
    set_cfg_unknown_handler({});
  }
  static std::string text(const CfgValue& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<number>";
  }
  static double number(const CfgValue& v) {
    return std::holds_alternative<double>(v) ? std::get<double>(v) : -1;
  }

  TestDir dir_;
  std::vector<std::string> messages_, unknown_;
};

TEST_F(Config, SectionThenSystem) {
  EXPECT_EQ(text(GETCFGVALUE("PRINTERNAME")), "Kasa1Printer");
  EXPECT_EQ(text(GETCFGVALUE("eltronname")), "Kasa1Printer");
  EXPECT_EQ(text(GETCFGVALUE("DF_IPADDR")), "10.0.0.1") << "empty in the section";
  EXPECT_EQ(text(GETCFGVALUE("TERMINAL_MODE")), "TERMINAL") << "Mode only from System";
  EXPECT_EQ(number(GETCFGVALUE("COM1_PORT")), 5001);
  EXPECT_EQ(number(GETCFGVALUE("COM2_PORT")), 0);
  EXPECT_EQ(text(GETCFGVALUE("DF_IPPORT")), "") << "a port of the printer stays text";
  EXPECT_EQ(text(GETCFGVALUE("PRINTERNAME", "KASA2")), "SysPrinter");
  ::unsetenv("COMPUTERNAME");
  EXPECT_EQ(text(GETCFGVALUE("PRINTERNAME")), "SysPrinter");
  EXPECT_EQ(number(GETCFGVALUE("COM1_PORT")), 4001);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(unknown_.empty());
}

TEST_F(Config, UnusableFileGivesDefaults) {
  dir_.write("vat.ini", "[System]\r\nPrinterName=X\r\nthis is not a setting\r\n");
  EXPECT_EQ(text(GETCFGVALUE("PRINTERNAME")), "");
  EXPECT_EQ(number(GETCFGVALUE("COM1_PORT")), 0);
  ASSERT_FALSE(messages_.empty());
  EXPECT_NE(messages_[0].find("vat.ini"), std::string::npos);

  // Never rewritten while it cannot be read.
  EXPECT_EQ(text(SETCFGVALUE("PRINTERNAME", std::string("Y"))), "");
  EXPECT_EQ(dir_.read("vat.ini"), "[System]\r\nPrinterName=X\r\nthis is not a setting\r\n");

  messages_.clear();
  std::filesystem::remove(dir_ / "vat.ini");
  EXPECT_EQ(text(GETCFGVALUE("PRINTERTYPE")), "");
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(Config, NamesOutsideTheTable) {
  EXPECT_EQ(text(GETCFGVALUE("COM3_PORT")), "");
  EXPECT_EQ(text(SETCFGVALUE("FOO", std::string("1"))), "");
  EXPECT_EQ(unknown_, (std::vector<std::string>{"COM3_PORT", "FOO"}));
  EXPECT_EQ(dir_.read("vat.ini"), kIni);
}

TEST(ConfigDefaultHandler, UnknownNameEndsTheProgram) {
  TestDir dir;
  EXPECT_EXIT(GETCFGVALUE("XYZ"), ::testing::ExitedWithCode(1),
              "==============================\nTesterze sprawdz parametr XYZ");
}

TEST_F(Config, WritingKeepsTheRestAndReturnsThePrevious) {
  EXPECT_EQ(text(SETCFGVALUE("PRINTERNAME", std::string("Nowa"))), "Kasa1Printer");
  EXPECT_EQ(number(SETCFGVALUE("COM2_PORT", 6001.0)), 0);
  EXPECT_EQ(text(SETCFGVALUE("TERMINAL_MODE", std::string("LOCAL"))), "TERMINAL");
  EXPECT_EQ(text(SETCFGVALUE("PRINTERTYPE", std::string("PCL"), "KASA9")), "");
  EXPECT_EQ(text(GETCFGVALUE("PRINTERNAME")), "Nowa");
  EXPECT_EQ(number(GETCFGVALUE("COM2_PORT")), 6001);
  EXPECT_EQ(text(GETCFGVALUE("TERMINAL_MODE")), "LOCAL");
  EXPECT_EQ(text(GETCFGVALUE("PRINTERTYPE", "KASA9")), "PCL");
  EXPECT_EQ(dir_.read("vat.ini"),
            "; settings of the workstations\r\n"
            "[System]\r\n"
            "Mode=LOCAL\r\n"
            "PrinterName=SysPrinter\r\n"
            "DF_IpAddr=10.0.0.1\r\n"
            "Com1IpPort=4001\r\n"
            "\r\n"
            "[KASA1]\r\n"
            "PrinterName=Nowa\r\n"
            "Mode=Other\r\n"
            "DF_IpAddr=\r\n"
            "Com1IpPort= 5001\r\n"
            "Com2IpPort=6001\r\n"
            "\r\n"
            "[KASA9]\r\n"
            "PrinterType=PCL\r\n");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Config, WritingCreatesAMissingFile) {
  std::filesystem::remove(dir_ / "vat.ini");
  EXPECT_EQ(text(SETCFGVALUE("DF_IPADDR", std::string("192.168.1.5"))), "");
  EXPECT_EQ(dir_.read("vat.ini"), "[KASA1]\r\nDF_IpAddr=192.168.1.5\r\n");
}

}  // namespace
}  // namespace velt
