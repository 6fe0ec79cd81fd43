// The message boxes that report a failure, on the headless toolkit.
#include <gtest/gtest.h>

#include <cerrno>

#include "app/state.h"
#include "tests/support/file_system_seam.h"
#include "tests/support/program.h"
#include "windows/main_window.h"

namespace quillory {
namespace {

using namespace toolkit::headless;

using MessageBoxesTest = testing::ProgramTest;

// A path goes to the box as the platform names it, so that a folder whose
// name GBK cannot spell still shows as itself.
TEST_F(MessageBoxesTest, AFileFailureHandsTheBoxItsPathAsItIs) {
    runDirectory = folder.path() / u8"폴더 甲";
    std::filesystem::create_directory(runDirectory);
    const auto catalogue = runDirectory / u8"配置信息.ini";
    testing::writeBytes(catalogue, "[项目名]\r\n1=没了\r\n");
    testing::SeamControl seam;
    seam.failNext(files::seam::Call::read, EACCES, true);
    start([] {});
    ASSERT_EQ(messageBoxes().size(), 1u);
    const auto& box = messageBoxes()[0];
    EXPECT_EQ(box.caption, "错误");
    EXPECT_EQ(box.icon, toolkit::Icon::error);
    EXPECT_EQ(box.path, catalogue);
    // The text around it, and the path through GBK for what it can hold.
    EXPECT_EQ(box.text.rfind("无法读取项目文件“", 0), 0u) << box.text;
    EXPECT_NE(box.text.find("?? 甲"), std::string::npos) << box.text;
}

}  // namespace
}  // namespace quillory
