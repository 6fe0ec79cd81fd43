// Where the catalogue lives: beside the executable, or in the user's data
// folder when the executable's folder cannot take it.
//
// A folder without write permission is read-only only for a process that
// cannot write anywhere: the tests run through tests/support/without_override.sh,
// which takes that power from root.
#include "store/catalogue_location.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it builds on.
#include <sddl.h>
#else
#include <stdlib.h>
#endif

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/state.h"
#include "store/project_store.h"
#include "tests/support/file_system_seam.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;
using testing::catalogueBytes;
using testing::listed;
using testing::Project;
using testing::readBytes;
using testing::SeamControl;
using testing::TempFolder;
using testing::writeBytes;

// Whether a file can be made in folder, tried here without the code under test.
bool canMakeFileIn(const fs::path& folder) {
    const auto probe = folder / "made-by-the-test";
    bool made = std::ofstream(probe).is_open();
    std::error_code ec;
    fs::remove(probe, ec);
    return made;
}

#ifdef _WIN32
// Gives the folder an access list of its own: everyone may do what the
// security descriptor (SDDL) grants, nothing else. Wine keeps the list as
// the folder's Unix permissions.
void setAccess(const fs::path& folder, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    const BOOL set = SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    ASSERT_TRUE(set) << GetLastError();
}
#endif

void makeReadOnly(const fs::path& folder) {
#ifdef _WIN32
    setAccess(folder, L"D:P(A;;FRFX;;;WD)");  // read and list only
#else
    fs::permissions(folder,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
#endif
    ASSERT_FALSE(canMakeFileIn(folder))
        << "the folder is still writable: run the test through tests/support/without_override.sh";
}

void makeWritable(const fs::path& folder) {
#ifdef _WIN32
    setAccess(folder, L"D:P(A;;FA;;;WD)");
#else
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add, ec);
#endif
}

const fs::path catalogueFile = location::catalogueName;
const fs::path lockFile = u8"配置信息.ini.lock";

std::set<fs::path> namesIn(const fs::path& folder) {
    std::set<fs::path> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename());
    return names;
}

const std::vector<Project> kept = {{"甲项目", "第一个", "D:\\甲"},
                                   {"乙项目", "第二个", "相对\\乙"}};

struct Case {
    const char* what;
    bool catalogueBeside;       // a catalogue already lies beside the executable
    bool besideReadOnly;        // the executable's folder cannot take new files
    bool catalogueInUser;       // the user's data folder already holds a catalogue
    bool chosenBeside;          // the catalogue in use is the one beside
    bool besideSystem = false;  // the executable's folder lies in a system folder
};

const Case cases[] = {
    {"an existing file beside, in a read-only folder", true, true, false, true},
    {"an existing file beside, and one in the data folder", true, false, true, true},
    {"a writable folder without a file", false, false, false, true},
    {"a read-only folder without a file", false, true, false, false},
    {"a per-user catalogue already present", false, true, true, false},
    {"a system folder that takes new files", false, false, false, false, true},
    {"a system folder holding a catalogue an earlier run left", true, false, false, false, true},
    {"a system folder holding one, and one in the data folder", true, false, true, false, true},
};

// Under a fresh folder: the executable's folder, named as a user might, and
// the user's data folder, not yet made, under a data home that is.
class CatalogueLocation : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::create_directory(beside));
        ASSERT_TRUE(fs::create_directory(dataHome));
    }
    void TearDown() override {
        makeWritable(beside);
        catalogueDirectory.clear();
    }

    // One case of the table below, on fresh folders.
    void check(const Case& c);

    TempFolder root;
    const fs::path beside = root.path() / u8"程序 甲";
    const fs::path dataHome = root.path() / "data";
    const fs::path user = dataHome / "quillory";
};

void CatalogueLocation::check(const Case& c) {
    makeWritable(beside);
    fs::remove_all(beside);
    fs::remove_all(user);
    ASSERT_TRUE(fs::create_directory(beside));
    if (c.catalogueBeside) writeBytes(beside / catalogueFile, catalogueBytes(kept));
    if (c.catalogueInUser) {
        ASSERT_TRUE(fs::create_directory(user));
        writeBytes(user / catalogueFile, catalogueBytes({{"丙项目", "别处的", "E:\\丙"}}));
    }
    if (c.besideReadOnly) makeReadOnly(beside);
    const auto besideBefore = namesIn(beside);
    const auto userBefore = namesIn(user);
    const auto userCatalogue = c.catalogueInUser ? readBytes(user / catalogueFile) : "";

    // The system's folders here: the one that holds the executable's folder.
    const std::vector<fs::path> system = {c.besideSystem ? root.path() : dataHome / "system"};
    const fs::path chosen = location::chooseFolder(beside, user, system);
    EXPECT_EQ(chosen, c.chosenBeside ? beside : user);
    // Choosing leaves nothing behind, and makes the data folder only
    // when the catalogue goes there.
    EXPECT_EQ(namesIn(beside), besideBefore);
    EXPECT_EQ(fs::is_directory(user), !c.chosenBeside || c.catalogueInUser);

    // The program at work on the chosen folder.
    testing::resetState();
    runDirectory = beside;
    catalogueDirectory = chosen;
    ASSERT_EQ(ProjectStore::filePath(), chosen / catalogueFile);
    const fs::path other = c.chosenBeside ? user : beside;
    const auto otherBefore = c.chosenBeside ? userBefore : besideBefore;
    const bool writable = !(c.chosenBeside && c.besideReadOnly);

    SeamControl seam;
    ASSERT_TRUE(ProjectStore::ensureInitialised().ok());
    auto added = ProjectStore::appendProject("新项目", "新的", "新\\路径");
    if (writable) {
        ASSERT_TRUE(added.ok()) << added.error().message;
        const auto names = namesIn(chosen);
        EXPECT_EQ(names, (std::set<fs::path>{catalogueFile, lockFile}));
        std::vector<Project> now = c.chosenBeside || !c.catalogueInUser
                                       ? std::vector<Project>{}
                                       : std::vector<Project>{{"丙项目", "别处的", "E:\\丙"}};
        if (c.catalogueBeside && c.chosenBeside) now = kept;
        now.push_back({"新项目", "新的", "新\\路径"});
        EXPECT_EQ(listed(), now);
        if (!c.catalogueBeside && !c.catalogueInUser) {
            // Made here: hidden, as beside the executable.
            EXPECT_EQ(seam.attributesOf(chosen / catalogueFile) & files::seam::hiddenAttribute,
                      files::seam::hiddenAttribute);
        }
        // A new version that a crash left there is tidied away at the next start.
        auto leftover = chosen / catalogueFile;
        leftover += ".4242-1.tmp";
        writeBytes(leftover, "half");
        ProjectStore::removeLeftovers();
        EXPECT_FALSE(fs::exists(leftover));
    } else {
        // Read where it is, refused where it cannot change, never moved.
        EXPECT_EQ(listed(), kept);
        ASSERT_FALSE(added.ok());
        EXPECT_EQ(added.error().kind, Failure::Kind::file);
        EXPECT_EQ(added.error().file.parent_path(), beside);
        EXPECT_EQ(readBytes(beside / catalogueFile), catalogueBytes(kept));
    }
    // The other folder is as it was.
    EXPECT_EQ(namesIn(other), otherBefore);
    if (c.catalogueInUser && c.chosenBeside) {
        EXPECT_EQ(readBytes(user / catalogueFile), userCatalogue);
    }
    if (c.catalogueBeside && !c.chosenBeside) {
        EXPECT_EQ(readBytes(beside / catalogueFile), catalogueBytes(kept));
    }
}

TEST_F(CatalogueLocation, TableOfCases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        check(c);
    }
}

// The folders of installed programs and of the system itself never hold the
// catalogue, whoever runs the program; folders beside them may.
TEST_F(CatalogueLocation, SystemFoldersAreNeverTheCataloguesHome) {
    struct Row {
        fs::path folder;
        bool system;
    };
#ifdef _WIN32
    auto named = [](const wchar_t* variable) {
        wchar_t value[MAX_PATH];
        const DWORD n = GetEnvironmentVariableW(variable, value, MAX_PATH);
        return fs::path(std::wstring(value, n < MAX_PATH ? n : 0));
    };
    const fs::path programs = named(L"ProgramFiles"), programs32 = named(L"ProgramFiles(x86)"),
                   windows = named(L"SystemRoot"), appData = named(L"APPDATA");
    ASSERT_FALSE(programs.empty() || programs32.empty() || windows.empty() || appData.empty());
    std::wstring shouted = programs.wstring();
    CharUpperBuffW(shouted.data(), DWORD(shouted.size()));
    const Row rows[] = {
        {programs / L"Quillory", true},
        {programs32 / L"Quillory" / L"bin", true},
        {fs::path(shouted) / L"Quillory", true},
        {windows, true},
        {windows / L"System32", true},
        {fs::path(programs.wstring() + L" Tools") / L"Quillory", false},
        {programs.root_path() / L"Tools" / L"Quillory", false},
        {appData / L"Quillory", false},
    };
    const fs::path existingSystemFolder = windows;
#else
    const Row rows[] = {
        {"/usr/bin", true},
        {"/usr/local/bin", true},
        {"/usr", true},
        {"/opt/quillory/bin", true},
        {"/sbin", true},
        {"/usr2/bin", false},
        {"/home/user/bin", false},
        {"/", false},
        {"/usr/../home/user", false},
        {root.path() / "usr", false},
    };
    const fs::path existingSystemFolder = "/usr/bin";
#endif
    const auto system = location::systemFolders();
    for (const Row& row : rows) {
        bool within = false;
        for (const auto& folder : system) within = within || location::isWithin(row.folder, folder);
        EXPECT_EQ(within, row.system) << row.folder;
    }
    // One this process could write into, as root or an elevated run can: the
    // user's own folder all the same, and nothing made in the system's.
    const auto before = namesIn(existingSystemFolder);
    EXPECT_EQ(location::chooseFolder(existingSystemFolder, user), user);
    EXPECT_EQ(namesIn(existingSystemFolder), before);
    EXPECT_TRUE(fs::is_directory(user));
}

#ifndef _WIN32
// An environment variable, put back as it was at the end of the scope.
class Restored {
  public:
    explicit Restored(const char* name) : name_(name) {
        const char* value = std::getenv(name);
        if (value) value_ = value;
        set_ = value != nullptr;
    }
    ~Restored() { set_ ? setenv(name_, value_.c_str(), 1) : unsetenv(name_); }
    Restored(const Restored&) = delete;
    Restored& operator=(const Restored&) = delete;

  private:
    const char* name_;
    std::string value_;
    bool set_;
};

// The user's data folder, from the environment as the XDG rules give it.
TEST_F(CatalogueLocation, UserDataFolderFollowsXdg) {
    const Restored data("XDG_DATA_HOME"), home_("HOME");
    const auto home = root.path() / "home";
    setenv("HOME", home.c_str(), 1);
    struct Row {
        const char* xdg;  // nullptr: unset
        fs::path expected;
    };
    const Row rows[] = {
        {nullptr, home / ".local/share/quillory"},
        {"", home / ".local/share/quillory"},
        {"relative/data", home / ".local/share/quillory"},  // ignored, as the rules say
        {dataHome.c_str(), user},
    };
    for (const Row& row : rows) {
        if (row.xdg)
            setenv("XDG_DATA_HOME", row.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(location::userDataFolder(), row.expected) << (row.xdg ? row.xdg : "(unset)");
    }

    // At start-up: a read-only folder beside sends the catalogue there, and
    // the folders made on the way are the user's alone.
    unsetenv("XDG_DATA_HOME");
    makeReadOnly(beside);
    runDirectory = beside;
    takeCatalogueDirectory();
    EXPECT_EQ(catalogueDirectory, home / ".local/share/quillory");
    for (const auto& made : {home, home / ".local", home / ".local/share", catalogueDirectory})
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
    EXPECT_EQ(ProjectStore::filePath(), catalogueDirectory / catalogueFile);
}
#else
TEST_F(CatalogueLocation, UserDataFolderIsInAppData) {
    // The roaming application data folder, as %APPDATA% names it too.
    wchar_t appData[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH), 0u);
    EXPECT_EQ(location::userDataFolder(), fs::path(appData) / L"Quillory");
}
#endif

// The box that reports a failure names the catalogue in use, in the data
// folder, not a file beside the executable.
class CatalogueLocationBox : public testing::ProgramTest {};

TEST_F(CatalogueLocationBox, AFailureNamesTheCatalogueInUse) {
    const auto beside = folder.path() / "bin";
    const auto blocked = folder.path() / "blocked";
    ASSERT_TRUE(fs::create_directory(beside));
    writeBytes(blocked, "a file where the data folder's parent should be");
    makeReadOnly(beside);
    const auto user = blocked / "quillory";
    runDirectory = beside;
    catalogueDirectory = location::chooseFolder(beside, user);
    ASSERT_EQ(catalogueDirectory, user);
    start([] {});
    makeWritable(beside);
    catalogueDirectory.clear();
    const auto& boxes = toolkit::headless::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].path.parent_path(), user);
    EXPECT_EQ(boxes[0].caption, "错误");
}

// A home the user may not write into: the data folder cannot be made, and
// the box says that permission is what is missing, not the folder.
TEST_F(CatalogueLocationBox, AReadOnlyHomeIsSaidToDenyPermission) {
    const auto beside = folder.path() / "bin";
    const auto home = folder.path() / "home";
    ASSERT_TRUE(fs::create_directory(beside));
    ASSERT_TRUE(fs::create_directory(home));
    makeReadOnly(beside);
    makeReadOnly(home);
    const auto user = home / ".local" / "share" / "quillory";
    runDirectory = beside;
    catalogueDirectory = location::chooseFolder(beside, user);
    start([] {});
    makeWritable(beside);
    makeWritable(home);
    catalogueDirectory.clear();
    const auto& boxes = toolkit::headless::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].path.parent_path(), user);
    EXPECT_NE(boxes[0].text.find("没有权限创建它所在的文件夹"), std::string::npos) << boxes[0].text;
}

#ifdef _WIN32
// Starts Quillory.exe from exeFolder and waits until it has made the empty
// catalogue in the user's data folder (or a minute has passed), then closes
// it as a user closes its window: it must end normally. The tests' Wine
// prefix draws no windows, so the program runs without a screen.
void runUntilItsCatalogueIsMade(const fs::path& exeFolder) {
    const auto user = location::userDataFolder();
    const auto exe = exeFolder / "Quillory.exe";
    std::wstring command = L"\"" + exe.wstring() + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &start, &process));
    const auto catalogue = user / catalogueFile;
    const std::string empty = catalogueBytes({});
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (readBytes(catalogue) != empty && GetTickCount64() < deadline &&
           WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
    }
    EnumWindows(
        [](HWND window, LPARAM id) -> BOOL {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == DWORD(id) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
            return TRUE;
        },
        LPARAM(process.dwProcessId));
    DWORD code = 1;
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        ADD_FAILURE() << "the program did not end when its window was closed";
    }
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Its catalogue is then %APPDATA%\Quillory\配置信息.ini, made hidden, and
// nothing else lies there.
void expectTheCatalogueInAppData() {
    const auto user = location::userDataFolder();
    const auto catalogue = user / catalogueFile;
    EXPECT_EQ(readBytes(catalogue), catalogueBytes({}));
    EXPECT_NE(GetFileAttributesW(catalogue.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(namesIn(user), (std::set<fs::path>{catalogueFile, lockFile}));
}

// A fresh start: no data folder left by an earlier run in the tests' prefix.
fs::path freshUserFolder() {
    const auto user = location::userDataFolder();
    std::error_code ec;
    fs::remove_all(user, ec);
    return user;
}

TEST(QuilloryExe, InAReadOnlyFolderKeepsItsCatalogueInAppData) {
    TempFolder folder;
    const auto exeFolder = folder.path() / "program";
    ASSERT_TRUE(fs::create_directory(exeFolder));
    fs::copy_file(fs::path(QUILLORY_EXE), exeFolder / "Quillory.exe");
    makeReadOnly(exeFolder);
    const auto user = freshUserFolder();
    ASSERT_FALSE(user.empty());
    runUntilItsCatalogueIsMade(exeFolder);
    expectTheCatalogueInAppData();
    EXPECT_EQ(namesIn(exeFolder), std::set<fs::path>{"Quillory.exe"});
    makeWritable(exeFolder);
    std::error_code ec;
    fs::remove_all(user, ec);
}

// Installed in Program Files, which this run may write into as an elevated
// run may: the catalogue is the user's all the same, and one that an earlier
// run left beside the program is left alone.
TEST(QuilloryExe, InstalledInProgramFilesKeepsItsCatalogueInAppData) {
    wchar_t programs[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"ProgramFiles", programs, MAX_PATH);
    ASSERT_TRUE(n > 0 && n < MAX_PATH);
    const auto exeFolder = fs::path(programs) / L"Quillory";
    std::error_code ec;
    fs::remove_all(exeFolder, ec);
    ASSERT_TRUE(fs::create_directory(exeFolder));
    fs::copy_file(fs::path(QUILLORY_EXE), exeFolder / "Quillory.exe");
    const std::string leftBehind = catalogueBytes(kept);
    writeBytes(exeFolder / catalogueFile, leftBehind);
    const auto user = freshUserFolder();
    ASSERT_FALSE(user.empty());
    runUntilItsCatalogueIsMade(exeFolder);
    expectTheCatalogueInAppData();
    EXPECT_EQ(namesIn(exeFolder), (std::set<fs::path>{"Quillory.exe", catalogueFile}));
    EXPECT_EQ(readBytes(exeFolder / catalogueFile), leftBehind);
    fs::remove_all(exeFolder, ec);
    fs::remove_all(user, ec);
}
#endif

}  // namespace
}  // namespace quillory
