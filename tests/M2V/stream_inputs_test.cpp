// Sources that are no local file: standard input and names that a protocol of
// libavformat serves, here HTTP from python3's http.server on 127.0.0.1. The
// ASF source then cannot be seeked, and the outputs must still be the bytes
// that the file itself gives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/M2V/transcoder_runs.h"
#include "tests/support/test_media.h"

namespace fs = std::filesystem;

namespace {

// This process's standard input fed with a file's bytes by a thread, as
// `cat file |` would, for the life of the object.
class StandardInputFeed {
 public:
  explicit StandardInputFeed(const fs::path& file) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    saved_ = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    writer_ = std::thread([file, fd = fds[1]] {
      // A reader that stops early breaks the pipe: the write fails with
      // EPIPE, and the signal stays blocked on this thread.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      std::ifstream in(file, std::ios::binary);
      const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      ::close(fd);
    });
  }
  ~StandardInputFeed() {
    ::dup2(saved_, 0);  // closes the reading end, so the writer ends
    ::close(saved_);
    writer_.join();
  }

 private:
  int saved_ = -1;
  std::thread writer_;
};

// python3's http.server on 127.0.0.1 at a free port, serving a folder. It is
// stopped with the object, and stops by itself after a minute or when this
// process dies.
class LocalHttpServer {
 public:
  explicit LocalHttpServer(const fs::path& folder) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::dup2(out[1], 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::close(out[0]);
      ::execlp("timeout", "timeout", "60", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
               "--directory", folder.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // "Serving HTTP on 127.0.0.1 port 41881 (http://127.0.0.1:41881/) ..."
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const size_t at = line.find(" port ");
    if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 6);
  }
  ~LocalHttpServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

  int port() const { return port_; }
  std::string Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

bool SameBytes(const fs::path& a, const fs::path& b) {
  const std::string command = "cmp -s '" + a.string() + "' '" + b.string() + "'";
  return std::system(command.c_str()) == 0;
}

class StreamInputTest : public TranscoderFolderTest {
 protected:
  void SetUp() override {
    TranscoderFolderTest::SetUp();
    source_ = folder_ / "clip.wmv";
    testmedia::MediaSpec spec;
    spec.durationSeconds = 3;
    testmedia::MakeTestMedia(source_, spec);
  }

  // The application's run from `input`; outputs named after `name`.
  int Run(const std::string& input, const std::string& name, std::string* printed) {
    return RunTranscodeMain(ApplicationArguments(input, {}, folder_ / (name + ".m2v"), folder_ / (name + ".ac3")),
                            printed);
  }

  fs::path source_;
};

TEST_F(StreamInputTest, StandardInputAndHttpGiveTheBytesOfTheFile) {
  std::string printed;
  ASSERT_EQ(Run(source_.string(), "file", &printed), 0) << printed;
  const LocalHttpServer server(folder_);
  ASSERT_GT(server.port(), 0) << "python3 -m http.server did not start";
  struct Case {
    const char* name;
    std::string input;
    bool fromStandardInput;
  } cases[] = {
      {"dash", "-", true},
      {"dev-stdin", "/dev/stdin", true},
      {"http", server.Url("clip.wmv"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<StandardInputFeed> feed;
    if (c.fromStandardInput) feed.emplace(source_);
    ASSERT_EQ(Run(c.input, c.name, &printed), 0) << printed;
    for (const char* extension : {".m2v", ".ac3"})
      EXPECT_TRUE(SameBytes(folder_ / ("file" + std::string(extension)), folder_ / (c.name + std::string(extension))))
          << extension;
  }
}

TEST_F(StreamInputTest, NetworkNamesReachNothingLocal) {
  const LocalHttpServer server(folder_);
  ASSERT_GT(server.port(), 0) << "python3 -m http.server did not start";
  // A playlist whose segment is a local file: served from the network, it
  // must not read this machine's files.
  fs::copy_file(source_, folder_ / "segment.ts");
  std::ofstream(folder_ / "list.m3u8") << "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3.0,\nfile://"
                                       << (folder_ / "segment.ts").string() << "\n#EXT-X-ENDLIST\n";
  struct Case {
    std::string input;
    std::string message;
  } cases[] = {
      {server.Url("list.m3u8"), "Protocol 'file' not on whitelist"},
      {server.Url("missing.wmv"), "A>" + server.Url("missing.wmv") + ": Error while opening file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::string printed;
    EXPECT_EQ(Run(c.input, "out", &printed), 1);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
  }
}

TEST_F(StreamInputTest, AnExistingOutputEndsARunFromStandardInput) {
  const fs::path existing = folder_ / "kept.m2v";
  std::ofstream(existing) << "keep me";
  struct Case {
    std::string input;
    int status;
    std::string message;
  } cases[] = {
      {"-", 1, "A>File '" + existing.string() + "' already exists. Exiting.\n"},
      {"/dev/stdin", 1, "A>File '" + existing.string() + "' already exists. Exiting.\n"},
      // Without standard input the question is printed and taken as yes.
      {source_.string(), 0, "File '" + existing.string() + "' already exists. Overwrite ? [y/N] "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const StandardInputFeed feed(source_);
    std::string printed;
    EXPECT_EQ(RunTranscodeMain({"-i", c.input, existing.string()}, &printed), c.status);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    EXPECT_EQ(fs::file_size(existing) == 7, c.status == 1);
  }
}

}  // namespace
