// Logging: console line format and streams, thresholds, module prefix rules, statement forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iomanip>
#include <string>

#include "TestLogChannel.h"
#include "ofLog.h"

namespace {

// Restores the console channel and the default threshold around each test.
class LogTest : public ::testing::Test {
 protected:
  // The null channel puts logging back on the console, and the verbose threshold lets a test see
  // its low-level lines. With the default threshold of notice, "verbose with text" would leave no
  // line to check.
  void SetUp() override {
    ofSetLoggerChannel(nullptr);
    ofSetLogThreshold(LOG_VERBOSE);
  }
  void TearDown() override {
    ofSetLoggerChannel(nullptr);
    // Channel and threshold are global and outlive the fixture object, so a test that lowers them
    // would otherwise change what later tests in the same process see.
    ofSetLogThreshold(LOG_NOTICE);
  }
};

struct Captured {
  std::string out;
  std::string err;
};

// Redirects stdout and stderr, runs the callable and returns what each stream received. Calls must
// not nest, since Google Test allows one active capture per stream, and each GetCaptured call ends
// its capture. A callable that throws would leave both captures open.
template <class F>
Captured capture(F&& logSomething) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The log statement has to finish inside the callable: whether it had inserted text is known
  // only at the end of the full expression, so the line appears then.
  logSomething();
  Captured c;
  c.err = ::testing::internal::GetCapturedStderr();
  c.out = ::testing::internal::GetCapturedStdout();
  return c;
}

struct ConsoleCase {
  const char* name;
  // Held as int so that the table can carry 7 and -1, which lie outside the named levels, and cast
  // at the call.
  int level;
  std::string module;
  std::string expectedLine;
  bool toStderr;
};

// The prefix is "[module:level]", and the module is left out only when it is exactly "OF": "OFX",
// "O", "of" and the empty name are all shown. The stream follows the numeric level, with error (3)
// and above on stderr. So 7 goes to stderr and -1 to stdout, although neither has a name.
const ConsoleCase kConsoleCases[] = {
    {"verbose, default module", LOG_VERBOSE, "OF", "[verbose] text\n", false},
    {"notice, default module", LOG_NOTICE, "OF", "[notice] text\n", false},
    {"warning, default module", LOG_WARNING, "OF", "[warning] text\n", false},
    {"error, default module", LOG_ERROR, "OF", "[error] text\n", true},
    {"fatal error, default module", LOG_FATAL_ERROR, "OF", "[fatal error] text\n", true},
    {"silent level, default module", LOG_SILENT, "OF", "[silent] text\n", true},
    {"notice, device module", LOG_NOTICE, "ofxOpenNIDevice[0]", "[ofxOpenNIDevice[0]:notice] text\n", false},
    {"error, thread module", LOG_ERROR, "Thread 3", "[Thread 3:error] text\n", true},
    {"longer module starting with OF", LOG_NOTICE, "OFX", "[OFX:notice] text\n", false},
    {"one-letter module", LOG_WARNING, "O", "[O:warning] text\n", false},
    {"lower-case of is shown", LOG_NOTICE, "of", "[of:notice] text\n", false},
    {"empty module is shown", LOG_NOTICE, "", "[:notice] text\n", false},
    {"unknown level 7 has an empty name", 7, "OF", "[] text\n", true},
    {"unknown level 7 with module", 7, "mod", "[mod:] text\n", true},
    {"negative level goes to stdout", -1, "OF", "[] text\n", false},
};

// Both console forms, the finished message and the printf-style one, print the same line to the
// same stream.
TEST_F(LogTest, ConsoleLineGoesToTheRightStreamInBothForms) {
  // Called directly, not through the global log functions, so no threshold takes part: level -1 is
  // below verbose (0) and is still printed.
  ofConsoleLoggerChannel console;
  const struct {
    const char* name;
    std::function<void(const ConsoleCase&)> log;
  } forms[] = {
      {"message",
       [&](const ConsoleCase& c) { console.logMessage(static_cast<ofLogLevel>(c.level), c.module, "text"); }},
      {"printf",
       [&](const ConsoleCase& c) { console.logFormat(static_cast<ofLogLevel>(c.level), c.module, "%s", "text"); }},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    for (const auto& c : kConsoleCases) {
      SCOPED_TRACE(c.name);
      Captured got = capture([&] { form.log(c); });
      EXPECT_EQ(c.toStderr ? got.err : got.out, c.expectedLine);
      // The other stream must stay empty, which catches a line written to both.
      EXPECT_EQ(c.toStderr ? got.out : got.err, "");
    }
  }
}

TEST_F(LogTest, PrintfFormKeepsTheFormatsOwnLineBreak) {
  // The console ends each message with its own line break and does not look for one in the text,
  // so a format ending in "\n" yields two.
  Captured got = capture([] { ofLog(LOG_ERROR, "Error: %s\n", "Missing GL version"); });
  EXPECT_EQ(got.err, "[error] Error: Missing GL version\n\n");
  EXPECT_EQ(got.out, "");
}

TEST_F(LogTest, StatementWithModulePrintsOneLine) {
  Captured got = capture([] { ofLogNotice("ofxOpenNIDevice[" + std::string("0") + "]") << "Init context..."; });
  EXPECT_EQ(got.out, "[ofxOpenNIDevice[0]:notice] Init context...\n");
}

TEST_F(LogTest, StatementWithoutInsertedTextPrintsTheModuleAsMessage) {
  // With nothing inserted, the constructor argument becomes the message and the module falls back
  // to "OF", hence "[error] something failed" and not "[something failed:error]".
  Captured got = capture([] { ofLogError("something failed"); });
  EXPECT_EQ(got.err, "[error] something failed\n");
  EXPECT_EQ(got.out, "");
}

TEST_F(LogTest, DefaultStatementIsANotice) {
  Captured got = capture([] { ofLog() << "plain " << 3; });
  EXPECT_EQ(got.out, "[notice] plain 3\n");
}

struct StatementCase {
  const char* name;
  std::function<void()> log;
  ofLogLevel level;
  std::string module;
  std::string message;
};

TEST_F(LogTest, StatementsReachTheChannelWithLevelModuleAndText) {
  // The string form is not read as a format, so the percent sign in "50% done" survives. Rows
  // without inserted text expect module "OF", because their argument has moved into the message.
  const StatementCase cases[] = {
      {"verbose with text", [] { ofLogVerbose("mod") << "a" << 1 << ' ' << 2.5; }, LOG_VERBOSE, "mod", "a1 2.5"},
      {"notice with text", [] { ofLogNotice("mod") << "b"; }, LOG_NOTICE, "mod", "b"},
      {"warning with text", [] { ofLogWarning("mod") << "c"; }, LOG_WARNING, "mod", "c"},
      {"error with text", [] { ofLogError("mod") << "d"; }, LOG_ERROR, "mod", "d"},
      {"verbose without text", [] { ofLogVerbose("only text"); }, LOG_VERBOSE, "OF", "only text"},
      {"warning without text", [] { ofLogWarning("only text"); }, LOG_WARNING, "OF", "only text"},
      {"manipulators", [] { ofLogNotice("mod") << std::setw(4) << std::setfill('0') << 7; }, LOG_NOTICE, "mod", "0007"},
      {"string form", [] { ofLog(LOG_WARNING, std::string("50% done")); }, LOG_WARNING, "OF", "50% done"},
      {"printf form", [] { ofLog(LOG_NOTICE, "%d of %d", 2, 3); }, LOG_NOTICE, "OF", "2 of 3"},
      {"default statement", [] { ofLog() << "x"; }, LOG_NOTICE, "OF", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture per case keeps the line count at one; a shared one would add up over the
    // table.
    ScopedLogCapture logs;
    c.log();
    // ASSERT and not EXPECT, because the checks below read element 0, which does not exist if
    // nothing was logged.
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_EQ(logs.lines()[0].level, c.level);
    EXPECT_EQ(logs.lines()[0].module, c.module);
    EXPECT_EQ(logs.lines()[0].message, c.message);
  }
}

TEST_F(LogTest, LevelNames) {
  // Names exist for 0 to 5; numbers on either side, such as 6 and -1, give an empty name and no
  // failure.
  const std::pair<int, const char*> names[] = {
      {0, "verbose"}, {1, "notice"}, {2, "warning"}, {3, "error"}, {4, "fatal error"},
      {5, "silent"},  {6, ""},       {7, ""},        {-1, ""},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.first);
    EXPECT_EQ(ofLogLevelName(static_cast<ofLogLevel>(n.first)), n.second);
  }
}

// Uses TEST and not the fixture, whose SetUp would set the threshold to verbose before it could be
// read.
TEST(LogDefaults, ThresholdIsNotice) {
  // Checked in a freshly started child process, which has the initial state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs the test binary again for the child, so thresholds set by earlier
  // tests are not inherited. The child reports its verdict only through the exit code, 0 when the
  // four conditions hold.
  EXPECT_EXIT(
      {
        bool ok = ofGetLogThreshold() == LOG_NOTICE && !ofShouldLog(LOG_VERBOSE, "OF") &&
                  ofShouldLog(LOG_NOTICE, "OF") && !ofShouldLog(LOG_VERBOSE, "any module");
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(LogTest, GlobalThresholdFiltersStatements) {
  // The threshold given here replaces the verbose one from SetUp. Of the five calls below only the
  // notice reaches the channel, so the filter is seen to cover the stream, printf and string
  // forms.
  ScopedLogCapture logs(LOG_NOTICE);
  ofLogVerbose("threshold-test") << "hidden";
  ofLogNotice("threshold-test") << "shown";
  ofLog(LOG_VERBOSE, "hidden %d", 1);
  ofLog(LOG_VERBOSE, std::string("hidden"));
  ofLogVerbose("hidden");
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.lines()[0].message, "shown");
}

TEST_F(LogTest, ModuleThresholdOverridesGlobal) {
  ScopedLogCapture logs(LOG_VERBOSE);
  // From here "module A" is judged by its own threshold alone: its warning (2) is below error (3)
  // and dropped, while "module B" still follows the global verbose.
  ofSetLogThreshold("module A", LOG_ERROR);
  ofLogWarning("module A") << "suppressed";
  ofLogError("module A") << "error passes";
  ofLogWarning("module B") << "follows global";
  ofLogVerbose("module B") << "verbose too";
  ASSERT_EQ(logs.lines().size(), 3u);
  EXPECT_EQ(logs.lines()[0].message, "error passes");
  EXPECT_EQ(logs.lines()[1].message, "follows global");
  EXPECT_EQ(logs.lines()[2].message, "verbose too");

  ofSetLogThreshold("module A", LOG_VERBOSE);  // replaces the module's threshold
  // Setting the global threshold leaves the entry for "module A" in place, so verbose still passes
  // there while a warning from "module B" is now refused.
  ofSetLogThreshold(LOG_ERROR);
  EXPECT_TRUE(ofShouldLog(LOG_VERBOSE, "module A"));
  EXPECT_FALSE(ofShouldLog(LOG_WARNING, "module B"));
  EXPECT_FALSE(ofShouldLog(LOG_WARNING, ""));  // an empty module uses the global threshold
}

TEST_F(LogTest, SilentThresholdSuppressesEverythingBelowIt) {
  // Silent (5) ranks above fatal error (4), so both calls below are filtered. A level equal to the
  // threshold passes, which is why ofShouldLog still accepts LOG_SILENT itself.
  ScopedLogCapture logs(LOG_SILENT);
  ofLogError("mod") << "no";
  ofLog(LOG_FATAL_ERROR, "no");
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_TRUE(ofShouldLog(LOG_SILENT, "mod"));
}

TEST_F(LogTest, ReplacedChannelIsRestoredByNull) {
  {
    // The inner block ends the life of this capture before the console is tested; while it is
    // alive, lines go to the recorder and not to stdout.
    ScopedLogCapture logs;
    ofLogNotice("mod") << "recorded";
    EXPECT_TRUE(logs.channel().contains("recorded", LOG_NOTICE));
  }
  Captured got = capture([] { ofLogNotice("mod") << "printed"; });
  EXPECT_EQ(got.out, "[mod:notice] printed\n");
}

}  // namespace
