// Type-to-find in a list (app/toolkit.h states the rules), decided here
// once. A backend hands over the characters typed into a list with the
// focus and the keys below, reads back whether a search is on, its text
// and whether it matched, and shows them in its floating search box. Time
// is read from the backend's clock in milliseconds, 64 bits wide as a
// system's uptime needs, so that tests can drive it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/toolkit.h"

namespace quillory::toolkit::rules {

enum class SearchKey {
    backspace,  // takes back the last character typed
    escape,     // ends the search
    next,       // Down or F3: the next match
    previous,   // Up or Shift+F3: the previous match
    enter,      // ends the search, then does what Enter does
};

class Search {
  public:
    // The backend's clock: milliseconds, read when a key comes and again
    // once its find has answered.
    using Clock = std::int64_t (*)();

    // After a pause this long from the last answer, what is typed next
    // starts a new search; a slow find does not eat into it.
    static constexpr std::int64_t pauseMs = 1500;

    // Characters (GBK) typed into the list: they start a search, or extend
    // it (a new one after a pause), and the list's onFind selects the match.
    // False when the list takes no search (no onFind), or when nothing but
    // blanks would start one: the list's own then.
    bool typed(const Control& list, std::string_view characters, Clock now);
    // A key pressed in the list; true when the search used it.
    bool key(const Control& list, SearchKey key, Clock now);
    // Ends the search: the list lost the focus, or was clicked.
    void end();

    // On from the first character typed until Escape, Enter, Backspace of
    // the last character, a click or the focus leaving ends it; a pause
    // does not.
    bool on() const { return !text_.empty(); }
    const Text& text() const { return text_; }
    bool matched() const { return matched_; }

  private:
    bool find(const Control& list, int direction, bool starting, Clock now);

    Text text_;                  // GBK
    std::vector<size_t> sizes_;  // bytes of each character typed, in order
    bool matched_ = false;
    std::int64_t deadline_ = 0;  // what is typed from then on starts anew
};

}  // namespace quillory::toolkit::rules
