// Linux (POSIX) implementation of platform.hpp. Programs are started directly with an argument
// vector, never through a shell, and never waited for except where a dialog's answer is needed.
#include "platform.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace tw::platform {
namespace fs = std::filesystem;
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool hasDesktop() { return !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty(); }

// The full path of an executable program found on PATH; empty when none.
std::string findProgram(const std::string& name) {
  std::string path = env("PATH");
  size_t start = 0;
  for (;;) {
    size_t colon = path.find(':', start);
    std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

// Starts program with args; its standard streams go to /dev/null except stdout when capture is
// given (then a pipe whose read end is returned there), and it inherits no other descriptor (no
// socket, file or pipe of the host's, close-on-exec or not). Returns the child's pid, or -1.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, int* capture = nullptr) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  if (capture && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (capture)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (capture) {
    close(pipeFds[1]);
    if (pid < 0) close(pipeFds[0]);
    else *capture = pipeFds[0];
  }
  return pid;
}

// Starts the program and lets it run on its own; a reaper thread collects its exit status so it
// never lingers as a zombie.
bool launch(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return false;
  pid_t pid = spawn(program, args);
  if (pid < 0) return false;
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

// Runs the program to its end and collects what it printed on stdout. Returns its exit status, or
// -1 when it could not be started or did not end normally.
int runForOutput(const std::string& program, const std::vector<std::string>& args, std::string& out) {
  int fd = -1;
  pid_t pid = spawn(program, args, &fd);
  if (pid < 0) return -1;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path home() { return env("HOME"); }

// A file: URL of path, every byte but the unreserved ones and "/" percent-encoded.
std::string fileUrl(const fs::path& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

// Writes window.html in dir, readable by the user alone, forwarding to url at once: the address a
// browser is started on in place of url, whose fragment must not show in the process list. Its
// file: URL in page, or the system's reason when it cannot be written.
bool writeForwardingPage(const std::string& url, const fs::path& dir, std::string& page, std::string& reason) {
  // The url is the host's own address and key: digits, letters and ":/.#=", nothing to escape.
  std::string text = "<!doctype html><meta charset=\"utf-8\"><title>Tillwright</title>\n"
                     "<meta http-equiv=\"refresh\" content=\"0; url=" + url + "\">\n";
  std::error_code ec;
  fs::path file = fs::absolute(dir, ec) / "window.html";
  if (ec) {
    reason = ec.message();
    return false;
  }
  errno = 0;
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool written = fd >= 0 && fchmod(fd, 0600) == 0 &&
                 write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  int err = errno ? errno : EIO;  // a short write sets none
  if (fd >= 0) close(fd);
  if (!written) {
    reason = std::error_code(err, std::generic_category()).message();
    return false;
  }
  page = fileUrl(file);
  return true;
}

}  // namespace

fs::path executableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

fs::path environmentPath(const char* name) { return env(name); }

fs::path documentsDir() {
  // user-dirs.dirs holds lines such as XDG_DOCUMENTS_DIR="$HOME/Dokumente".
  fs::path config = env("XDG_CONFIG_HOME").empty() ? home() / ".config" : fs::path(env("XDG_CONFIG_HOME"));
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = home().string() + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return home().empty() ? fs::path() : home() / "Documents";
}

std::string openWindow(const std::string& url, const fs::path& privateDir) {
  std::string failure;
  if (hasDesktop()) {
    // An address with a key goes through the forwarding page; without it, the bare address.
    size_t fragment = url.find('#');
    std::string target = url.substr(0, fragment);
    if (fragment != std::string::npos) {
      std::string page;
      if (writeForwardingPage(url, privateDir, page, failure)) target = page;
    }
    for (const char* browser : {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable",
                                "microsoft-edge", "microsoft-edge-stable"})
      if (launch(findProgram(browser), {"--app=" + target, "--window-size=1360,880"})) return failure;
    if (launch(findProgram("xdg-open"), {target})) return failure;
  }
  // No desktop to show a window on: say where the application is.
  std::printf("Tillwright is running at %s\n", url.c_str());
  std::fflush(stdout);
  return "";
}

void tellOwner(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  if (hasDesktop()) launch(findProgram("zenity"), {"--warning", "--no-markup", "--title=Tillwright", "--text=" + message});
}

void openFolder(const fs::path& dir) {
  if (hasDesktop()) launch(findProgram("xdg-open"), {dir.string()});
}

void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::string zenity = findProgram("zenity");
  if (hasDesktop() && !zenity.empty()) {
    std::string ignored;
    runForOutput(zenity, {"--error", "--no-markup", "--title=Tillwright", "--text=" + message}, ignored);
  }
  // Other threads may still be serving; end without running static destructors under them.
  std::_Exit(1);
}

std::string osVersion() {
  struct utsname u {};
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release + " (" + u.machine + ")";
}

std::string userName() {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(geteuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_name[0])
    return found->pw_name;
  return env("USER");
}

bool flushFile(std::FILE* f) { return std::fflush(f) == 0 && fsync(fileno(f)) == 0; }

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

Folder::Folder(Folder&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.path_.clear();
  other.fd_ = -1;
}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    other.path_.clear();
    other.fd_ = -1;
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) close(fd_);
}

std::error_code Folder::open(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lastError();
  *this = Folder();
  path_ = dir;
  fd_ = fd;
  return {};
}

std::error_code Folder::openInside(const fs::path& name, Folder& out) const {
  if (mkdirat(fd_, name.c_str(), 0777) != 0 && errno != EEXIST) return lastError();
  int fd = openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return lastError();
  out = Folder();
  out.path_ = path_ / name;
  out.fd_ = fd;
  return {};
}

std::error_code Folder::createNew(const fs::path& name, std::FILE*& out) const {
  int fd = openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return lastError();
  (void)fchmod(fd, 0600);  // the umask could only narrow it; refused on a FAT stick, harmless there
  out = fdopen(fd, "wb");
  if (out) return {};
  std::error_code ec = lastError();
  close(fd);
  (void)unlinkat(fd_, name.c_str(), 0);
  return ec;
}

std::error_code Folder::rename(const fs::path& from, const fs::path& to) const {
  return renameat(fd_, from.c_str(), fd_, to.c_str()) == 0 ? std::error_code() : lastError();
}

std::error_code Folder::remove(const fs::path& name) const {
  return unlinkat(fd_, name.c_str(), 0) == 0 ? std::error_code() : lastError();
}

std::error_code Folder::flush() const { return fsync(fd_) == 0 ? std::error_code() : lastError(); }

bool othersCanWrite(const fs::path& dir) {
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX);
}

std::optional<FileStamp> fileStamp(const fs::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto nanoseconds = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  return FileStamp{static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
                   static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool keepFromChildren(std::uintptr_t socket) {
  int fd = static_cast<int>(socket);
  int flags = fcntl(fd, F_GETFD);
  return flags >= 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

bool randomBytes(unsigned char* buf, size_t n) {
  while (n > 0) {
    ssize_t got = getrandom(buf, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buf += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool keepPrivate(const fs::path& dir) { return chmod(dir.c_str(), 0700) == 0; }

bool canPickFolder() {
  return hasDesktop() && (!findProgram("zenity").empty() || !findProgram("kdialog").empty());
}

PickedFolder pickFolder(const std::string& title) {
  using Outcome = PickedFolder::Outcome;
  if (!hasDesktop()) return {};
  // The title travels as one argument of the program's own; no shell ever reads it.
  std::string out;
  int code = -1;
  if (std::string zenity = findProgram("zenity"); !zenity.empty())
    code = runForOutput(zenity, {"--file-selection", "--directory", "--title=" + title}, out);
  else if (std::string kdialog = findProgram("kdialog"); !kdialog.empty())
    code = runForOutput(kdialog, {"--title", title, "--getexistingdirectory", home().string()}, out);
  if (code < 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // Both dialogs end with status 1 when closed without a choice.
  if (code != 0 || out.empty()) return {Outcome::cancelled, {}};
  if (out.front() != '/') return {Outcome::notAFolder, {}};  // a location given as a URI
  return {Outcome::chosen, fs::path(out)};
}

}  // namespace tw::platform
