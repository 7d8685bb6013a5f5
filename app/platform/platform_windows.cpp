// Windows implementation of platform.hpp. The shell, COM and version functions are looked up by
// name the first time they are needed, so the executable imports only kernel32-level functions and
// starts even where a library or export is missing; a missing function degrades to the fallback
// that the caller documents. Texts cross this boundary as UTF-8 and are UTF-16 inside.
#include "platform.hpp"
#include "windows_args.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <system_error>
#include <thread>

namespace tw::platform {
namespace {

// Looks up name in the system library dll (searched in System32 only, never beside the
// executable or in the working folder). Null when either is missing.
template <class Fn>
Fn systemFunction(const wchar_t* dll, const char* name) {
  HMODULE lib = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!lib) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring envVar(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring v(n, L'\0');
  n = GetEnvironmentVariableW(name, v.data(), n);
  v.resize(n);
  return v;
}

// Starts program with args and does not wait. The command line is assembled from quoted
// arguments only, never passed through a shell.
bool startProcess(const std::wstring& program, std::initializer_list<std::wstring> args,
                  bool hidden) {
  std::wstring cmd = quoteArg(program);
  for (const auto& a : args) cmd += L" " + quoteArg(a);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (hidden) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// program.exe in the Windows or System32 folder, by full path so that no copy planted in the
// working folder is picked up instead.
std::wstring windowsProgram(bool system32, const wchar_t* program) {
  wchar_t dir[MAX_PATH];
  UINT n = system32 ? GetSystemDirectoryW(dir, MAX_PATH) : GetWindowsDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return program;
  return std::wstring(dir, n) + L"\\" + program;
}

bool isFile(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// FOLDERID_Documents, spelled out so that no GUID library has to be linked.
constexpr KNOWNFOLDERID kDocuments = {
    0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};

std::filesystem::path executableDir() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return std::filesystem::path(buf.substr(0, n)).parent_path();
    buf.resize(buf.size() * 2);  // truncated: the path is longer than the buffer
  }
}

std::filesystem::path environmentPath(const char* name) {
  return envVar(widen(name).c_str());
}

std::filesystem::path documentsDir() {
  static const auto getFolder = systemFunction<decltype(&::SHGetKnownFolderPath)>(
      L"shell32.dll", "SHGetKnownFolderPath");
  static const auto memFree =
      systemFunction<decltype(&::CoTaskMemFree)>(L"ole32.dll", "CoTaskMemFree");
  if (getFolder) {
    PWSTR raw = nullptr;
    HRESULT hr = getFolder(kDocuments, 0, nullptr, &raw);
    std::wstring path = SUCCEEDED(hr) && raw ? std::wstring(raw) : std::wstring();
    if (raw && memFree) memFree(raw);
    if (!path.empty()) return path;
  }
  std::wstring home = envVar(L"USERPROFILE");
  if (home.empty()) return {};
  return std::filesystem::path(home) / L"Documents";
}

std::string openWindow(const std::string& url, const std::filesystem::path&) {
  const std::wstring wurl = widen(url);
  for (const wchar_t* var : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
    std::wstring base = envVar(var);
    if (base.empty()) continue;
    std::wstring edge = base + L"\\Microsoft\\Edge\\Application\\msedge.exe";
    if (isFile(edge) &&
        startProcess(edge, {L"--app=" + wurl, L"--window-size=1360,880"}, false))
      return "";
  }
  startProcess(windowsProgram(true, L"rundll32.exe"), {L"url.dll,FileProtocolHandler", wurl},
               true);
  return "";
}

void tellOwner(const std::string& message) {
  std::fputs((message + "\n").c_str(), stderr);
  std::fflush(stderr);
  static const auto messageBox =
      systemFunction<decltype(&::MessageBoxW)>(L"user32.dll", "MessageBoxW");
  if (!messageBox) return;
  try {
    std::thread([text = widen(message)] {
      messageBox(nullptr, text.c_str(), L"Tillwright", MB_ICONWARNING | MB_OK);
    }).detach();
  } catch (const std::system_error&) {
    // no thread for the box: the message went to stderr only
  }
}

void openFolder(const std::filesystem::path& dir) {
  startProcess(windowsProgram(false, L"explorer.exe"), {dir.wstring()}, false);
}

void fatal(const std::string& message) {
  // A GUI program usually has no console; stderr still reaches a redirected log or a terminal
  // the host was started from.
  std::fputs((message + "\n").c_str(), stderr);
  std::fflush(stderr);
  static const auto messageBox =
      systemFunction<decltype(&::MessageBoxW)>(L"user32.dll", "MessageBoxW");
  if (messageBox) messageBox(nullptr, widen(message).c_str(), L"Tillwright", MB_ICONERROR | MB_OK);
  // Other threads may still be serving; end without running static destructors under them.
  std::_Exit(1);
}

std::string osVersion() {
  // RtlGetVersion tells the truth whatever the manifest says, unlike GetVersionEx.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  static const auto getVersion = systemFunction<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;  // 276
  if (!getVersion || getVersion(&info) != 0) return "Windows";
  const char* name = info.dwBuildNumber >= 22000 ? "Windows 11" : "Windows 10";
  return std::string(name) + " (" + std::to_string(info.dwMajorVersion) + "." +
         std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber) + ")";
}

std::string userName() {
  static const auto getUserName = systemFunction<decltype(&::GetUserNameW)>(L"advapi32.dll", "GetUserNameW");
  constexpr DWORD kLongestName = 257;  // UNLEN and its terminating null
  wchar_t name[kLongestName];
  DWORD size = kLongestName;  // in: room; out: characters written, the null among them
  if (getUserName && getUserName(name, &size) && size > 1) return narrow(std::wstring(name, size - 1));
  return narrow(envVar(L"USERNAME"));
}

bool flushFile(std::FILE* f) {
  if (std::fflush(f) != 0) return false;
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  if (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle)) return true;
  errno = EIO;  // callers report errno, which the Windows call does not set
  return false;
}

namespace {

std::error_code lastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

}  // namespace

Folder::Folder(Folder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

Folder::~Folder() = default;

std::error_code Folder::open(const std::filesystem::path& dir) {
  DWORD a = GetFileAttributesW(dir.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return lastError();
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return {ERROR_DIRECTORY, std::system_category()};
  path_ = dir;
  return {};
}

// A folder that is a reparse point is not refused here: OneDrive keeps its folders as such.
std::error_code Folder::openInside(const std::filesystem::path& name, Folder& out) const {
  std::filesystem::path dir = path_ / name;
  if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return lastError();
  return out.open(dir);
}

std::error_code Folder::createNew(const std::filesystem::path& name, std::FILE*& out) const {
  std::filesystem::path file = path_ / name;
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastError();
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  out = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (out) return {};
  std::error_code ec(errno, std::generic_category());
  if (fd >= 0) _close(fd);
  DeleteFileW(file.c_str());
  return ec;
}

std::error_code Folder::rename(const std::filesystem::path& from, const std::filesystem::path& to) const {
  bool moved = MoveFileExW((path_ / from).c_str(), (path_ / to).c_str(), MOVEFILE_REPLACE_EXISTING);
  return moved ? std::error_code() : lastError();
}

std::error_code Folder::remove(const std::filesystem::path& name) const {
  return DeleteFileW((path_ / name).c_str()) ? std::error_code() : lastError();
}

std::error_code Folder::flush() const { return {}; }

bool othersCanWrite(const std::filesystem::path&) { return false; }

std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
  // Asking for attributes only, and sharing everything, so that a save's rename over the file is
  // never refused for this handle.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  bool told = GetFileInformationByHandle(h, &info) &&
              GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
  CloseHandle(h);
  if (!told || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  auto joined = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
  return FileStamp{joined(info.nFileSizeHigh, info.nFileSizeLow), basic.LastWriteTime.QuadPart,
                   basic.ChangeTime.QuadPart, info.dwVolumeSerialNumber,
                   joined(info.nFileIndexHigh, info.nFileIndexLow)};
}

bool keepFromChildren(std::uintptr_t socket) {
  return SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0) != 0;
}

bool randomBytes(unsigned char* buf, size_t n) {
  // BCryptGenRandom with the system's preferred generator (BCRYPT_USE_SYSTEM_PREFERRED_RNG).
  using GenRandomFn = LONG(WINAPI*)(void*, unsigned char*, ULONG, ULONG);
  static const auto genRandom = systemFunction<GenRandomFn>(L"bcrypt.dll", "BCryptGenRandom");
  constexpr ULONG kSystemPreferredRng = 0x00000002;
  return genRandom && n <= 0xFFFFFFFFu && genRandom(nullptr, buf, static_cast<ULONG>(n), kSystemPreferredRng) >= 0;
}

bool keepPrivate(const std::filesystem::path&) { return true; }

bool canPickFolder() { return true; }

PickedFolder pickFolder(const std::string& title) {
  using Outcome = PickedFolder::Outcome;
  static const auto foreground =
      systemFunction<decltype(&::GetForegroundWindow)>(L"user32.dll", "GetForegroundWindow");
  static const auto oleInit =
      systemFunction<decltype(&::OleInitialize)>(L"ole32.dll", "OleInitialize");
  static const auto oleUninit =
      systemFunction<decltype(&::OleUninitialize)>(L"ole32.dll", "OleUninitialize");
  static const auto browse =
      systemFunction<decltype(&::SHBrowseForFolderW)>(L"shell32.dll", "SHBrowseForFolderW");
  static const auto pathFromList =
      systemFunction<decltype(&::SHGetPathFromIDListW)>(L"shell32.dll", "SHGetPathFromIDListW");
  static const auto memFree =
      systemFunction<decltype(&::CoTaskMemFree)>(L"ole32.dll", "CoTaskMemFree");
  if (!browse || !pathFromList) return {};

  // The owner is whatever window the user clicked in, noted before the dialog takes the focus.
  HWND owner = foreground ? foreground() : nullptr;
  PickedFolder picked;
  // The dialog needs a thread with OLE set up for it alone; the request waits for it to close.
  auto runDialog = [&] {
    bool ole = oleInit && SUCCEEDED(oleInit(nullptr));
    std::wstring wtitle = widen(title);
    wchar_t displayName[260] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pszDisplayName = displayName;
    info.lpszTitle = wtitle.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;  // 0x51
    if (PIDLIST_ABSOLUTE list = browse(&info)) {
      wchar_t path[1024] = {};
      if (pathFromList(list, path) && path[0])
        picked = {Outcome::chosen, std::filesystem::path(path)};
      else
        picked.outcome = Outcome::notAFolder;
      if (memFree) memFree(list);
    } else {
      picked.outcome = Outcome::cancelled;
    }
    if (ole && oleUninit) oleUninit();
  };
  try {
    std::thread(runDialog).join();
  } catch (const std::system_error&) {
    return {};  // no thread could be started for the dialog
  }
  return picked;
}

}  // namespace tw::platform
