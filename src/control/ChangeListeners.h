#pragma once
// Callbacks told that some observed state changed. A listener may add or
// remove listeners (itself included) while they are told; one removed during
// a round is not called afterwards in it.

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace zevor {

class ChangeListeners {
public:
    int add(std::function<void()> listener) {
        const int id = ++lastID_;
        entries_.push_back({id, std::move(listener)});
        return id;
    }
    void remove(int id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }
    void notify() {
        if (entries_.empty()) return;
        const int last = lastID_;
        // Ids rise: walk them in order and look each up again, so a removal
        // or an addition during a call never leaves a dangling one.
        int next = 0;
        while (true) {
            auto it = std::find_if(entries_.begin(), entries_.end(), [next](const Entry& e) { return e.id > next; });
            if (it == entries_.end() || it->id > last) return;
            next = it->id;
            const std::function<void()> call = it->listener;
            call();
        }
    }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        int id;
        std::function<void()> listener;
    };
    std::vector<Entry> entries_;
    int lastID_ = 0;
};

}  // namespace zevor
