/*
 * Keeps a search's text as GBK bytes, with the byte count of each character, so that Backspace
 * takes back a whole character. Typed characters and keys change that text and call the list's
 * onFind, whose answer sets matched. Each answer moves the deadline, and the first thing typed
 * after it clears the old text before starting anew.
 */
#include "app/toolkit/type_to_find.h"

#include "store/gbk_codec.h"

namespace quillory::toolkit::rules {

using codec::characterSize;

bool Search::typed(const Control& list, std::string_view characters, Clock now) {
    if (!list.onFind || characters.empty()) return false;
    if (on() && now() >= deadline_) end();
    const bool starting = !on();
    // Only the first byte is checked: a blank or control character cannot start a search, but once
    // one is on, a typed space is kept.
    if (starting && static_cast<unsigned char>(characters.front()) <= ' ') return false;
    for (size_t at = 0; at < characters.size();) {
        const size_t size = characterSize(characters, at);
        if (static_cast<unsigned char>(characters[at]) >= ' ') {
            text_.append(characters.substr(at, size));
            sizes_.push_back(size);
        }
        at += size;
    }
    // Control characters alone leave a new search empty, so the list gets them.
    if (!on()) return false;
    return find(list, 0, starting, now);
}

bool Search::key(const Control& list, SearchKey key, Clock now) {
    if (!on() || !list.onFind) return false;
    switch (key) {
        case SearchKey::backspace:
            text_.resize(text_.size() - sizes_.back());
            sizes_.pop_back();
            if (!on()) return true;
            return find(list, 0, false, now);
        case SearchKey::escape:
            end();
            return true;
        case SearchKey::next:
            return find(list, 1, false, now);
        case SearchKey::previous:
            return find(list, -1, false, now);
        case SearchKey::enter:
            end();
            return false;
    }
    return false;
}

bool Search::find(const Control& list, int direction, bool starting, Clock now) {
    matched_ = list.onFind(text_, direction, starting);
    // From the answer on: the time the find took is not the user's pause.
    deadline_ = now() + pauseMs;
    return true;
}

void Search::end() {
    text_.clear();
    sizes_.clear();
    matched_ = false;
}

}  // namespace quillory::toolkit::rules
