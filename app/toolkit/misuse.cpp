/*
 * Writes the control's name and the window's caption to standard error, then aborts.
 */
#include "app/toolkit/misuse.h"

#include <cstdio>
#include <cstdlib>

namespace quillory::toolkit {

void noSuchControl(const Window& window, std::string_view name) {
    // Each string_view is printed by its size, since it need not end in a null.
    std::fprintf(stderr, "no control %.*s in the window %.*s\n", int(name.size()), name.data(),
                 int(window.caption.size()), window.caption.data());
    std::abort();
}

}  // namespace quillory::toolkit
