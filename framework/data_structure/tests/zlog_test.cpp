/*
 * Runs the global log stream into a zLogCapture sink and checks four things. It checks the header
 * each macro puts before the text, and that text logged while no sink is registered is dropped. It
 * checks that lines built by two threads at once arrive whole. It checks how zLogUserText turns an
 * engine line into text for a user.
 */
#include "framework/data_structure/zlog.h"

#include <gtest/gtest.h>

#include <cstring>

#include <thread>

#include "framework/data_structure/zstring.h"

TEST(zLog, LineForm) {
  zLogCapture capture;
  // ZLOG_ERROR sits on the next line, and its __LINE__ is the number printed inside the
  // parentheses.
  int line = __LINE__ + 1;
  ZLOG_ERROR("zThing::Do") << "failed on '" << zString("x") << "'.\n";
  ZLOG_WARNING("zThing::Do") << "count " << int32_t(-3) << " " << uint32_t(7) << "\n";
  ZLOG_HEADING() << "Opening\n";
  ZLOG_PROGRESS() << "Done, found " << int32_t(2) << " entries.\n";
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 4u);
  // The source file appears as the repository-relative path, because zLogBegin strips any leading
  // "./" and "../".
  EXPECT_EQ(lines[0], "[!] zThing::Do (framework/data_structure/tests/zlog_test.cpp:" + std::to_string(line) +
                          ") failed on 'x'.\n");
  // The 16 characters are the "[*] " mark, the function name and " (". The line number is not
  // pinned here, only the text that follows the place.
  EXPECT_EQ(lines[1].substr(0, 16), "[*] zThing::Do (");
  EXPECT_NE(lines[1].find(") count -3 7\n"), std::string::npos);
  EXPECT_EQ(lines[2], "[H] Opening\n");
  EXPECT_EQ(lines[3], "[|] Done, found 2 entries.\n");
}

TEST(zLog, NoSinkDiscards) {
  // With no sink, Listening() is false and nothing is buffered. A sink added afterwards therefore
  // never receives this line.
  zLog << "nobody hears this\n";
  zLogCapture capture;
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(zLog, LinesFromThreadsDoNotInterleave) {
  zLogCapture capture;
  auto writer = [](char tag) {
    // Each line is built from several << calls. The buffer is per thread and sinks only ever
    // receive whole lines under one mutex, so each captured line carries a single tag.
    for (int i = 0; i < 200; ++i) zLog << "[" << tag << "] " << int32_t(i) << " " << tag << tag << "\n";
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& l : lines) {
    char tag = l[1];
    // l[1] is the tag from the "[a] " start, and the line must end with the same tag twice and the
    // newline.
    EXPECT_EQ(l.substr(l.size() - 3), std::string(2, tag) + "\n") << l;
  }
}

TEST(zLog, UserTextDropsTheEnginesOwnPrefixes) {
  struct Case {
    const char* line;
    const char* user;
  } cases[] = {
      {"[!] zMetaParser::Load (framework/metafile/zmetaparser.cpp:471) Could not access file 'disc:a.zml'.\n",
       "error: Could not access file 'a.zml'.\n"},
      {"[*] zArchive::OpenRead (framework/filesystem/zarchive.cpp:12) Index is missing.\n",
       "warning: Index is missing.\n"},
      {"[H] Scene reset\n", "Scene reset\n"},
      {"plain text (not a place) stays\n", "plain text (not a place) stays\n"},
      {"[!] redoziz (applications/redoziz/redoziz_main.cpp:9) --data 'x': no such file.\n",
       "error: --data 'x': no such file.\n"},
      {"a name like paradisc:x stays\n", "a name like paradisc:x stays\n"},
  };
  // For the first case, "[!] " becomes "error: ", "zMetaParser::Load (…:471) " is removed, and
  // "disc:" goes because a quote precedes it. In "paradisc:x" the preceding 'a' keeps it.
  for (const Case& c : cases) EXPECT_EQ(zLogUserText(c.line, std::strlen(c.line)), c.user) << c.line;
  // A null line yields an empty result whatever length is passed.
  EXPECT_EQ(zLogUserText(nullptr, 3), "");
}
