// Two opens in one process act as two workstations (OFD locks conflict
// between opens); the forked tests run real concurrent processes.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "platform/xbase/workarea.h"
#include "platform/xbase/xbase_test_util.h"

namespace velt::xbase {
namespace {

using testing::TempDir;

std::unique_ptr<WorkArea> open_area(const std::string& path, OpenOptions o = {}) {
  auto a = WorkArea::open(path, "t", o);
  EXPECT_TRUE(a.ok()) << a.error().message();
  return a.ok() ? std::move(*a) : nullptr;
}

std::string make_table(const TempDir& dir, int records) {
  std::string path = dir.file("t.dbf");
  EXPECT_OK(DbfFile::create(path, {{"KOD", 'C', 6, 0}, {"NR", 'N', 10, 0}}));
  auto a = open_area(path, {.exclusive = true});
  for (int i = 1; i <= records; ++i) {
    EXPECT_TRUE(*a->try_append_blank());
    EXPECT_OK(a->put_str("KOD", "K" + std::to_string(i)));
  }
  EXPECT_OK(a->close());
  return path;
}

// Who holds a lock over [start, start+len) that would block a write lock?
// 'W' write, 'R' read, '-' nobody.
char probe(const std::string& path, off_t start, off_t len) {
  int fd = ::open(path.c_str(), O_RDWR);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  int rc = ::fcntl(fd, F_OFD_GETLK, &fl);
  ::close(fd);
  if (rc != 0) return '?';
  return fl.l_type == F_UNLCK ? '-' : fl.l_type == F_WRLCK ? 'W' : 'R';
}

TEST(Locks, ExclusiveAndSharedOpensExcludeEachOther) {
  TempDir dir;
  std::string path = make_table(dir, 1);
  struct Case {
    bool first_exclusive, second_exclusive, second_ok;
  } cases[] = {
      {false, false, true}, {false, true, false}, {true, false, false}, {true, true, false}};
  for (const Case& c : cases) {
    auto first = open_area(path, {.exclusive = c.first_exclusive});
    auto second = WorkArea::open(path, "u", {.exclusive = c.second_exclusive});
    EXPECT_EQ(second.ok(), c.second_ok) << c.first_exclusive << c.second_exclusive;
    if (!second.ok()) {
      EXPECT_TRUE(is_in_use(second.error()));
    }
  }
  auto ro = WorkArea::open(path, "r", {.read_only = true});  // a reader is a shared open too
  ASSERT_TRUE(ro.ok());
  EXPECT_FALSE(WorkArea::open(path, "x", {.exclusive = true}).ok());
}

TEST(Locks, RegionsLieBeyondTheData) {
  TempDir dir;
  std::string path = make_table(dir, 8);
  auto a = open_area(path);
  EXPECT_EQ(probe(path, kOpenMarker, 1), 'R');
  ASSERT_TRUE(*a->try_lock_record(7));
  struct Case {
    off_t start, len;
    char holder;
  } with_record[] = {{kLockBase + 7, 1, 'W'},
                     {kLockBase + 6, 1, '-'},
                     {kLockBase + 8, 1, '-'},
                     {0, kLockBase, '-'},
                     {kUpdateLock, 1, '-'}};
  for (const Case& c : with_record) EXPECT_EQ(probe(path, c.start, c.len), c.holder) << c.start;
  ASSERT_TRUE(*a->try_lock_file());
  Case with_file[] = {{kLockBase, 1, 'W'},
                      {2 * kLockBase - 1, 1, 'W'},
                      {kLockBase - 1, 1, '-'},
                      {kOpenMarker, 1, 'R'}};
  for (const Case& c : with_file) EXPECT_EQ(probe(path, c.start, c.len), c.holder) << c.start;
  ASSERT_OK(a->unlock());
  EXPECT_EQ(probe(path, kLockBase, kLockBase), '-');
}

TEST(Locks, RecordAndFileLocksBetweenWorkstations) {
  TempDir dir;
  std::string path = make_table(dir, 5);
  auto a = open_area(path), b = open_area(path);
  ASSERT_TRUE(*a->try_lock_record(1));
  EXPECT_FALSE(*b->try_lock_record(1));
  EXPECT_TRUE(*b->try_lock_record(2));
  EXPECT_FALSE(*b->try_lock_file());    // a record is locked elsewhere
  ASSERT_TRUE(*a->try_lock_record(3));  // releases a's lock on 1
  EXPECT_TRUE(*b->try_lock_record(1));  // releases b's lock on 2
  EXPECT_TRUE(*a->try_lock_record(2));
  ASSERT_OK(a->unlock());
  ASSERT_OK(b->unlock());
  ASSERT_TRUE(*a->try_lock_file());
  EXPECT_FALSE(*b->try_lock_record(4));
  EXPECT_FALSE(*b->try_append_blank());  // an append needs the new record's lock
  EXPECT_EQ(*b->reccount(), 5u);
  ASSERT_OK(a->unlock());
  ASSERT_TRUE(*b->try_append_blank());
  EXPECT_EQ(b->recno(), 6u);
  EXPECT_TRUE(b->record_locked());
  EXPECT_FALSE(*a->try_lock_record(6));  // the appended record came locked
}

TEST(Locks, WritesNeedTheLockAndSeeOthersChanges) {
  TempDir dir;
  std::string path = make_table(dir, 2);
  auto a = open_area(path), b = open_area(path);
  ASSERT_OK(a->go_to(2));
  ASSERT_OK(b->go_to(2));
  EXPECT_FALSE(a->put_num("NR", 5).ok());  // not locked
  ASSERT_TRUE(*a->try_lock_record());
  ASSERT_OK(a->put_num("NR", 5));
  ASSERT_OK(a->unlock());              // written back with the unlock
  EXPECT_DOUBLE_EQ(b->num("NR"), 0);   // b still shows what it read
  ASSERT_TRUE(*b->try_lock_record());  // taking the lock re-reads the record
  EXPECT_DOUBLE_EQ(b->num("NR"), 5);
  ASSERT_OK(b->put_num("NR", 6));
  ASSERT_OK(b->commit());
  ASSERT_OK(a->skip(0));
  EXPECT_DOUBLE_EQ(a->num("NR"), 6);
  // Appends of one are seen by the other's navigation.
  ASSERT_TRUE(*a->try_append_blank());
  ASSERT_OK(a->put_str("KOD", "NOWY"));
  ASSERT_OK(a->unlock());
  ASSERT_OK(b->go_bottom());
  EXPECT_EQ(b->str("KOD"), "NOWY  ");
}

// ---- real processes ----

std::string who_seq(const Record& r) {
  return r.str("WHO") + r.str("SEQ");
}
std::string kod(const Record& r) {
  return r.str("KOD");
}

template <class Fn>
Result<bool> retry(Fn fn) {
  for (int i = 0; i < 20000; ++i) {
    auto got = fn();
    if (!got.ok() || *got) return got;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// Runs body in n forked children; each exits 0 on success.
void run_children(int n, const std::function<int(int)>& body) {
  std::vector<pid_t> pids;
  for (int w = 0; w < n; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(body(w));
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
}

class Lines : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("dow.dbf");
    ASSERT_OK(DbfFile::create(
        path_,
        {{"WHO", 'C', 2, 0}, {"SEQ", 'C', 4, 0}, {"KOD", 'C', 8, 0}, {"ILOSC", 'N', 10, 3}}));
    auto a = open_area(path_, {.exclusive = true});
    ASSERT_OK(a->create_index(dir_.file("dow1"), {"WHO+SEQ", who_seq, 6}));
    ASSERT_OK(a->create_index(dir_.file("dow2"), {"KOD", kod, 8}));
  }
  std::unique_ptr<WorkArea> open_indexed(OpenOptions o = {}) {
    auto a = open_area(path_, o);
    if (!a) return a;
    EXPECT_OK(a->attach_index(dir_.file("dow1"), who_seq));
    EXPECT_OK(a->attach_index(dir_.file("dow2"), kod));
    return a;
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(Lines, ProcessesAppendingAndReplacingLoseNothing) {
  constexpr int kWorkers = 4, kEach = 150;
  run_children(kWorkers, [&](int w) {
    auto a = open_indexed();
    if (!a) return 1;
    std::mt19937 rng(w);
    for (int i = 0; i < kEach; ++i) {
      auto got = retry([&] { return a->try_append_blank(); });
      if (!got.ok() || !*got) return 2;
      char seq[8];
      std::snprintf(seq, sizeof seq, "%04d", i);
      if (!a->put_str("WHO", std::to_string(w)).ok() || !a->put_str("SEQ", seq).ok() ||
          !a->put_str("KOD", "A" + std::to_string(w) + seq).ok() || !a->unlock().ok())
        return 3;
      if (i % 3 == 0) {  // change the key of some record, maybe another's
        auto count = a->reccount();
        if (!count.ok() || !a->go_to(1 + rng() % *count).ok()) return 4;
        got = retry([&] { return a->try_lock_record(); });
        if (!got.ok() || !*got) return 5;
        if (!a->put_str("KOD", "R" + std::to_string(w) + seq).ok() ||
            !a->put_num("ILOSC", a->num("ILOSC") + 1).ok() || !a->unlock().ok())
          return 6;
      }
    }
    return a->close().ok() ? 0 : 7;
  });
  auto a = open_indexed({.exclusive = true});
  ASSERT_TRUE(a);
  EXPECT_EQ(*a->reccount(), static_cast<std::uint32_t>(kWorkers * kEach));
  std::set<std::string> seen;
  double changes = 0;
  for (bool ok = testing::check(a->go_top()); ok && !a->eof(); ok = testing::check(a->skip(1))) {
    seen.insert(who_seq(a->record()));
    changes += a->num("ILOSC");
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kWorkers * kEach));
  EXPECT_EQ(changes, kWorkers * ((kEach + 2) / 3));  // no replacement lost
  testing::expect_indexes_consistent(*a);
}

TEST_F(Lines, NumbersFromOneCounterAreNeverRepeated) {
  {
    auto a = open_indexed({.exclusive = true});
    ASSERT_TRUE(*a->try_append_blank());
  }
  constexpr int kWorkers = 4, kEach = 100;
  run_children(kWorkers, [&](int w) {
    auto a = open_indexed();
    if (!a) return 1;
    std::ofstream out(dir_.file("taken" + std::to_string(w)));
    for (int i = 0; i < kEach; ++i) {
      if (!a->go_to(1).ok()) return 2;
      auto got = retry([&] { return a->try_lock_record(); });
      if (!got.ok() || !*got) return 3;
      double next = a->num("ILOSC") + 1;
      if (!a->put_num("ILOSC", next).ok() || !a->commit().ok() || !a->unlock().ok()) return 4;
      out << next << "\n";
    }
    return 0;
  });
  std::set<int> taken;
  for (int w = 0; w < kWorkers; ++w) {
    std::ifstream in(dir_.file("taken" + std::to_string(w)));
    for (int v; in >> v;) EXPECT_TRUE(taken.insert(v).second) << "number " << v << " given twice";
  }
  EXPECT_EQ(taken.size(), static_cast<size_t>(kWorkers * kEach));
  auto a = open_indexed();
  ASSERT_OK(a->go_to(1));
  EXPECT_EQ(a->num("ILOSC"), kWorkers * kEach);
}

// The ways a reader reaches record 2 ("K2"): each may answer from records
// the work area keeps in memory.
struct ReadPath {
  const char* name;
  std::function<bool(WorkArea&)> to_second;
};
const ReadPath kReadPaths[] = {
    {"natural scan",
     [](WorkArea& a) {
       return testing::check(a.set_order(0)) && testing::check(a.go_top()) &&
              testing::check(a.skip(1));
     }},
    {"backwards",
     [](WorkArea& a) {
       return testing::check(a.set_order(0)) && testing::check(a.go_bottom()) &&
              testing::check(a.skip(-1));
     }},
    {"seek",
     [](WorkArea& a) { return testing::check(a.set_order(2)) && testing::check(a.seek("K2")); }},
    {"index walk",
     [](WorkArea& a) {
       return testing::check(a.set_order(1)) && testing::check(a.go_top()) &&
              testing::check(a.skip(1));
     }},
    {"go_to",
     [](WorkArea& a) { return testing::check(a.set_order(0)) && testing::check(a.go_to(2)); }},
};

class KeptRecords : public Lines {
 protected:
  void SetUp() override {
    Lines::SetUp();
    auto a = open_indexed({.exclusive = true});
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(*a->try_append_blank());
      ASSERT_OK(a->put_str("WHO", "A"));
      ASSERT_OK(a->put_str("SEQ", "000" + std::to_string(i)));
      ASSERT_OK(a->put_str("KOD", "K" + std::to_string(i)));
    }
    ASSERT_OK(a->close());
  }
  // Writes ILOSC of record 2 through `w` as a workstation does: lock, put,
  // unlock.
  static void write_second(WorkArea& w, double value) {
    ASSERT_OK(w.go_to(2));
    ASSERT_TRUE(*w.try_lock_record());
    ASSERT_OK(w.put_num("ILOSC", value));
    ASSERT_OK(w.unlock());
  }
  // The same with a value computed from the record as the lock re-read it.
  static void add_to_second(WorkArea& w, double delta) {
    ASSERT_OK(w.go_to(2));
    ASSERT_TRUE(*w.try_lock_record());
    ASSERT_OK(w.put_num("ILOSC", w.num("ILOSC") + delta));
    ASSERT_OK(w.unlock());
  }
};

// A record read once is read again after another workstation wrote it, by
// every path; the reader's own writes are seen at once as well.
TEST_F(KeptRecords, AnotherWorkstationsWriteIsSeenByEveryPath) {
  for (const ReadPath& p : kReadPaths) {
    SCOPED_TRACE(p.name);
    auto reader = open_indexed(), writer = open_indexed();
    ASSERT_TRUE(reader && writer);
    ASSERT_TRUE(p.to_second(*reader));
    for (double v : {1.0, 2.0}) {  // the second round checks the counter is followed
      write_second(*writer, v);
      ASSERT_TRUE(p.to_second(*reader));
      EXPECT_EQ(reader->str("KOD"), "K2      ");
      EXPECT_EQ(reader->num("ILOSC"), v);
    }
    write_second(*reader, 7);
    ASSERT_TRUE(p.to_second(*reader));
    EXPECT_EQ(reader->num("ILOSC"), 7);
    ASSERT_TRUE(p.to_second(*writer));
    EXPECT_EQ(writer->num("ILOSC"), 7);
    // Both wrote in turn: neither keeps a copy older than the other's write.
    write_second(*writer, 8);
    add_to_second(*reader, 1);
    ASSERT_TRUE(p.to_second(*writer));
    EXPECT_EQ(writer->num("ILOSC"), 9);
    // The reader's own write right after another's (an append reads no
    // record first) must not vouch for the copy it still keeps.
    ASSERT_TRUE(p.to_second(*reader));
    write_second(*writer, 10);
    ASSERT_TRUE(*reader->try_append_blank());
    ASSERT_OK(reader->put_str("KOD", "K9"));
    ASSERT_OK(reader->delete_record());  // out of the way of the next path
    ASSERT_OK(reader->unlock());
    ASSERT_TRUE(p.to_second(*reader));
    EXPECT_EQ(reader->num("ILOSC"), 10);
  }
}

// A real second process writes record 2 over and over, telling after each
// committed write which value it wrote; the reader, reading all the while,
// never sees an older value than the last one announced.
TEST_F(KeptRecords, ReaderNeverSeesAnOlderValueThanTheLastCommittedWrite) {
  constexpr int kWrites = 300;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    auto w = open_indexed();
    if (!w) ::_exit(1);
    for (int i = 1; i <= kWrites; ++i) {
      if (!w->go_to(2).ok()) ::_exit(2);
      auto got = retry([&] { return w->try_lock_record(); });
      if (!got.ok() || !*got || !w->put_num("ILOSC", i).ok() || !w->unlock().ok()) ::_exit(3);
      if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  auto reader = open_indexed();
  ASSERT_TRUE(reader);
  int announced = 0, round = 0;
  for (int v; ::read(fds[0], &v, sizeof v) == sizeof v; ++round) {
    announced = v;
    const ReadPath& p = kReadPaths[round % std::size(kReadPaths)];
    ASSERT_TRUE(p.to_second(*reader)) << p.name;
    ASSERT_GE(reader->num("ILOSC"), announced) << p.name << " after write " << announced;
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(announced, kWrites);
}

// A reader's seeks answer from index pages it keeps; whatever another
// workstation does to the keys must be seen by the next seek, on either
// order, also when the reader was on the other order meanwhile.
TEST_F(KeptRecords, SeeksFollowAnotherWorkstationsKeyChanges) {
  struct Case {
    const char* name;
    std::function<void(WorkArea&)> write;
    std::vector<std::pair<std::string, bool>> kod_found;  // on the KOD order
    std::string who_seq;                                  // then found on the other
  };
  const Case cases[] = {
      {"append",
       [](WorkArea& w) {
         Record r = w.blank_record();
         ASSERT_OK(r.put_str("WHO", "B"));
         ASSERT_OK(r.put_str("SEQ", "0004"));
         ASSERT_OK(r.put_str("KOD", "K4"));
         ASSERT_TRUE(*w.try_append(r));
         ASSERT_OK(w.unlock());
       },
       {{"K4", true}, {"K1", true}},
       "B 0004"},
      {"append blank, key written after",
       [](WorkArea& w) {
         ASSERT_TRUE(*w.try_append_blank());
         ASSERT_OK(w.put_str("KOD", "K5"));
         ASSERT_OK(w.unlock());
       },
       {{"K5", true}},
       "A 0003"},
      {"key replaced",
       [](WorkArea& w) {
         ASSERT_OK(w.go_to(2));
         ASSERT_TRUE(*w.try_lock_record());
         ASSERT_OK(w.put_str("KOD", "Z2"));
         ASSERT_OK(w.unlock());
       },
       {{"K2", false}, {"Z2", true}, {"K3", true}},
       "A 0002"},
      {"deleted",
       [](WorkArea& w) {
         ASSERT_OK(w.go_to(3));
         ASSERT_TRUE(*w.try_lock_record());
         ASSERT_OK(w.delete_record());
         ASSERT_OK(w.unlock());
       },
       {{"K3", false}, {"K2", true}},
       "A 0002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // the three records afresh
    auto reader = open_indexed(), writer = open_indexed();
    ASSERT_TRUE(reader && writer);
    // Both indexes read once, then the reader stays on the other order
    // while the writer changes the table.
    ASSERT_OK(reader->set_order(2));
    ASSERT_OK(reader->seek("K1"));
    ASSERT_OK(reader->set_order(1));
    ASSERT_OK(reader->seek("A 0001"));
    c.write(*writer);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_OK(reader->seek("A 0001"));
    EXPECT_TRUE(reader->found());
    ASSERT_OK(reader->set_order(2));
    for (const auto& [key, found] : c.kod_found) {
      ASSERT_OK(reader->seek(key));
      EXPECT_EQ(reader->found(), found) << key;
      if (found) {
        EXPECT_EQ(reader->str("KOD"), key + std::string(8 - key.size(), ' '));
      }
    }
    ASSERT_OK(reader->set_order(1));
    ASSERT_OK(reader->seek(c.who_seq));
    EXPECT_TRUE(reader->found()) << c.who_seq;
  }
}

// A second process appends, renames keys and deletes, telling after each
// change how many it has finished; every fact a finished change made true
// stays true, and the reader, seeking all the while on both orders, must
// find it. Appends move only the record count, the others only the change
// counter.
TEST_F(Lines, SeeksNeverMissAnotherProcesssCommittedKeys) {
  constexpr int kSteps = 120;
  auto key = [](char c, int i) {
    char k[8];
    std::snprintf(k, sizeof k, "%c%04d", c, i);
    return std::string(k);
  };
  {
    auto a = open_indexed({.exclusive = true});
    ASSERT_TRUE(a);
    for (int i = 1; i <= kSteps; ++i) {
      for (char c : {'B', 'D'}) {
        ASSERT_TRUE(*a->try_append_blank());
        ASSERT_OK(a->put_str("WHO", std::string("P") + c));
        ASSERT_OK(a->put_str("SEQ", key(c, i).substr(1)));
        ASSERT_OK(a->put_str("KOD", key(c, i)));
      }
    }
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    auto w = open_indexed();
    if (!w || !w->set_order(2).ok()) ::_exit(1);
    auto change = [&](const std::string& kod, const std::function<Status()>& fn) {
      if (!w->seek(kod).ok() || !w->found()) return false;
      auto got = retry([&] { return w->try_lock_record(); });
      return got.ok() && *got && fn().ok() && w->unlock().ok();
    };
    for (int i = 1; i <= kSteps; ++i) {
      Record r = w->blank_record();
      if (!r.put_str("WHO", "N").ok() || !r.put_str("SEQ", key('A', i).substr(1)).ok() ||
          !r.put_str("KOD", key('A', i)).ok())
        ::_exit(2);
      auto got = retry([&] { return w->try_append(r); });
      if (!got.ok() || !*got || !w->unlock().ok()) ::_exit(3);
      int done = 3 * i - 2;
      if (::write(fds[1], &done, sizeof done) != sizeof done) ::_exit(6);
      if (!change(key('B', i), [&] { return w->put_str("KOD", key('C', i)); })) ::_exit(4);
      ++done;
      if (::write(fds[1], &done, sizeof done) != sizeof done) ::_exit(6);
      if (!change(key('D', i), [&] { return w->delete_record(); })) ::_exit(5);
      ++done;
      if (::write(fds[1], &done, sizeof done) != sizeof done) ::_exit(6);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  auto reader = open_indexed();
  ASSERT_TRUE(reader);
  std::mt19937 rng(7);
  auto expect_seek = [&](int order, const std::string& k, bool found) {
    ASSERT_OK(reader->set_order(order));
    ASSERT_OK(reader->seek(k));
    ASSERT_EQ(reader->found(), found) << "order " << order << " key " << k;
  };
  int done = 0;
  for (int v; ::read(fds[0], &v, sizeof v) == sizeof v;) {
    done = v;
    for (int n : {done, 1 + static_cast<int>(rng() % static_cast<unsigned>(done))}) {
      SCOPED_TRACE("after change " + std::to_string(done) + ", change " + std::to_string(n));
      const int i = (n + 2) / 3;
      switch (n % 3) {
        case 1:  // appended
          expect_seek(2, key('A', i), true);
          expect_seek(1, "N " + key('A', i).substr(1), true);
          break;
        case 2:  // key replaced
          expect_seek(2, key('B', i), false);
          expect_seek(2, key('C', i), true);
          break;
        default:  // deleted
          expect_seek(1, "PD" + key('D', i).substr(1), false);
          expect_seek(2, key('D', i), false);
      }
      if (::testing::Test::HasFatalFailure()) break;
    }
    if (::testing::Test::HasFatalFailure()) break;
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(done, 3 * kSteps);
}

TEST_F(Lines, KilledWriterLeavesTablesThatOpenAndRebuild) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto a = open_indexed();
    for (int i = 0;; ++i) {
      auto got = a->try_append_blank();
      if (!got.ok()) ::_exit(2);
      (void)a->put_str("KOD", std::to_string(i));
      (void)a->put_str("SEQ", std::to_string(i % 10000));
      (void)a->unlock();
    }
  }
  // Let it write for a while, checking meanwhile that a reader copes.
  auto reader = open_indexed();
  ASSERT_TRUE(reader);
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_OK(reader->go_bottom());
    ASSERT_OK(reader->seek("0"));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  reader.reset();

  auto after = open_area(path_);
  ASSERT_TRUE(after);
  std::uint32_t n = *after->reccount();
  EXPECT_GT(n, 0u);
  std::uint32_t visited = 0;
  for (bool ok = testing::check(after->go_top()); ok && !after->eof();
       ok = testing::check(after->skip(1)))
    ++visited;
  EXPECT_EQ(visited, n);
  // The indexes open only if the kill fell outside a change; otherwise they
  // are refused as unfinished.
  for (const char* file : {"dow1", "dow2"}) {
    Status st = after->attach_index(dir_.file(file), who_seq);
    if (!st.ok()) {
      EXPECT_THAT(st.error().message(), ::testing::HasSubstr("left unfinished"));
    }
  }
  after.reset();
  auto rebuilt = open_area(path_, {.exclusive = true});
  ASSERT_TRUE(rebuilt);
  ASSERT_OK(rebuilt->create_index(dir_.file("dow1"), {"WHO+SEQ", who_seq, 6}));
  ASSERT_OK(rebuilt->create_index(dir_.file("dow2"), {"KOD", kod, 8}));
  testing::expect_indexes_consistent(*rebuilt);
}

// A writer killed while its indexes lag the table: whoever opens them next
// is told, however the writer had the table open; one that finished its
// change leaves indexes that open. While the writer lives, others read.
TEST_F(Lines, IndexesLeftBehindByAKilledWriterAreRefused) {
  struct Case {
    const char* name;
    bool exclusive;
    bool commit;  // before the kill
    int appends;
  } cases[] = {
      {"exclusive, pages held in memory", true, false, 3000},
      {"exclusive, committed", true, true, 3000},
      {"shared, keys of a blank record pending", false, false, 1},
      {"shared, record written", false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      auto a = open_indexed({.exclusive = c.exclusive});
      if (!a) ::_exit(1);
      for (int i = 0; i < c.appends; ++i) {
        auto got = a->try_append_blank();
        if (!got.ok() || !*got) ::_exit(2);
        if (!a->put_str("KOD", "K" + std::to_string(i)).ok()) ::_exit(3);
      }
      if (c.commit && !a->commit().ok()) ::_exit(4);
      if (::write(fds[1], "x", 1) != 1) ::_exit(5);
      ::pause();
      ::_exit(0);
    }
    ::close(fds[1]);
    char ready;
    ASSERT_EQ(::read(fds[0], &ready, 1), 1);
    ::close(fds[0]);
    if (!c.exclusive) {
      auto reader = open_indexed();
      ASSERT_TRUE(reader);
      EXPECT_OK(reader->seek("K"));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    for (OpenOptions o : {OpenOptions{}, OpenOptions{.exclusive = true}}) {
      auto a = open_area(path_, o);
      ASSERT_TRUE(a);
      Status st = a->attach_index(dir_.file("dow2"), kod);
      if (c.commit) {
        EXPECT_OK(st);
      } else {
        ASSERT_FALSE(st.ok());
        EXPECT_THAT(st.error().message(), ::testing::HasSubstr("dow2.ntx"));
        EXPECT_THAT(st.error().message(),
                    ::testing::HasSubstr("left unfinished by a workstation that stopped"));
      }
    }
    EXPECT_EQ(NtxIndex::open(dir_.file("dow1.ntx"), /*read_only=*/true).ok(), c.commit);
    // The rebuild makes them whole again. Every appended record is in the
    // table; only the last one's field, never written, is lost with the
    // writer.
    auto a = open_area(path_, {.exclusive = true});
    ASSERT_TRUE(a);
    EXPECT_EQ(*a->reccount(), std::uint32_t(c.appends));
    ASSERT_OK(a->create_index(dir_.file("dow1"), {"WHO+SEQ", who_seq, 6}));
    ASSERT_OK(a->create_index(dir_.file("dow2"), {"KOD", kod, 8}));
    const int last_written = c.commit ? c.appends - 1 : c.appends - 2;
    if (last_written >= 0) {
      ASSERT_OK(a->set_order(2));
      ASSERT_OK(a->seek("K" + std::to_string(last_written)));
      EXPECT_TRUE(a->found());
    }
    testing::expect_indexes_consistent(*a);
    ASSERT_OK(a->zap());
    ASSERT_OK(a->reindex());
  }
}

}  // namespace
}  // namespace velt::xbase
