// The installed game: `cmake --install` into a fresh prefix, then the
// installed viewer started from another directory finds its data next to
// itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "kv_version.h"
#include "testsupport/testsupport.h"

namespace {

struct Result {
  int status = -1;
  std::string out;  // standard output and error
};

Result Shell(const std::string& command) {
  Result r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TEST(Install, PrefixHoldsTheGameAndTheViewerFindsItsDataFromAnywhere) {
  kvtest::TempDir prefix;
  kvtest::TempDir elsewhere;
  Result install = Shell(std::string(KV_CMAKE_COMMAND) + " --install " + KV_BINARY_DIR + " --prefix " + prefix.Path());
  ASSERT_EQ(install.status, 0) << install.out;
  for (const char* file : {"bin/brisquel", "bin/redoziz", "bin/zml", "bin/zac", "bin/sq",
                           "share/brisquel/data/brisquel.zac", "share/brisquel/data/brisquel.idx",
                           "share/brisquel/data/banner.png", "share/brisquel/data/icon_go.png",
                           "share/applications/brisquel.desktop", "share/icons/hicolor/48x48/apps/brisquel.png"})
    EXPECT_TRUE(IsFile(prefix.File(file))) << file;
  EXPECT_NE(kvtest::ReadFile(prefix.File("share/applications/brisquel.desktop")).find("Exec=brisquel\n"),
            std::string::npos);

  // Headless, from a directory without any data; the statistics store goes
  // to a private directory.
  const std::string env = "cd " + elsewhere.Path() + " && XDG_DATA_HOME=" + elsewhere.File("share") +
                          " XDG_CONFIG_HOME=" + elsewhere.File("config") + " ";
  Result run = Shell(env + prefix.File("bin/redoziz") + " --game --renderer none --mixer none --frames 20");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("/share/brisquel/data/brisquel.zac' (archive), start 'dev/Home.zms'"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Run ended after "), std::string::npos) << run.out;

  // Without an installed copy next to it and without data/ below the working
  // directory, the viewer says what is missing.
  Result missing = Shell(env + std::string(KV_BINARY_DIR) + "/bin/redoziz --game --frames 1");
  EXPECT_EQ(missing.status, 4) << missing.out;
  EXPECT_NE(missing.out.find("--game: the game data 'data/brisquel.zac' is not there"), std::string::npos)
      << missing.out;
}

TEST(Version, EveryProgramPrintsTheBuildsOneVersion) {
  for (const char* program : {"brisquel", "redoziz", "zml", "zac", "sq"}) {
    // No display is needed: the launcher answers before its toolkit starts.
    Result r = Shell("DISPLAY= " + std::string(KV_BINARY_DIR) + "/bin/" + program + " --version");
    EXPECT_EQ(r.status, 0) << program << "\n" << r.out;
    EXPECT_EQ(r.out, std::string(program) + " " + KV_VERSION + "\n");
  }
  EXPECT_STRNE(KV_VERSION, "");
}
