// The Linux program: GTK first, then the frame.
#include <gtk/gtk.h>

#include <cstdio>

#include "app/app_frame.h"

int main(int argc, char** argv) {
    // The desktop ties the windows to the program's menu entry by its name:
    // the Wayland app id and the X11 window class are the desktop file's.
    g_set_prgname(QUILLORY_APP_ID);
    gdk_set_program_class(QUILLORY_APP_ID);
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs(reinterpret_cast<const char*>(
                       u8"Quillory 需要图形界面，但没有可用的显示（DISPLAY 未设置或无法连接）。\n"
                       u8"请在桌面会话中启动它，或先运行 Xvfb 并设置 DISPLAY。\n"),
                   stderr);
        return -1;
    }
    return quillory::AppFrame::main();
}
