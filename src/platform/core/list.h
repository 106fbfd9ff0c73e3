/*
 * Forwards a small list interface to one heap vector held through a shared pointer. The vector's
 * own rules apply: positions are not checked, and adding or removing through one copy can
 * invalidate references and iterators obtained through another.
 */
#pragma once
// A list with reference semantics: copying a List shares the same elements, so two
// components can hold the very same list object. clone() makes an independent copy.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace convoy {

template <class T>
class List {
public:
    List() : items_(std::make_shared<std::vector<T>>()) {}
    List(std::initializer_list<T> init) : items_(std::make_shared<std::vector<T>>(init)) {}

    // Elements are copied by their own copy constructor, so in a list of lists the inner lists
    // stay shared.
    List clone() const {
        List copy;
        *copy.items_ = *items_;
        return copy;
    }
    // Compares identity, not contents: two lists built separately from {1, 2} are not the same
    // list.
    bool sameListAs(const List& other) const noexcept { return items_ == other.items_; }

    std::size_t size() const noexcept { return items_->size(); }
    int count() const noexcept { return static_cast<int>(items_->size()); }
    bool empty() const noexcept { return items_->empty(); }
    T& operator[](std::size_t i) { return (*items_)[i]; }
    // Constness belongs to this handle only; a non-const copy of it can still change the same
    // elements.
    const T& operator[](std::size_t i) const { return (*items_)[i]; }
    T& front() { return items_->front(); }
    T& back() { return items_->back(); }

    void add(const T& v) { items_->push_back(v); }
    // Valid positions run from 0 to size(), where size() appends.
    void insert(std::size_t at, const T& v) { items_->insert(items_->begin() + static_cast<std::ptrdiff_t>(at), v); }
    void removeAt(std::size_t i) { items_->erase(items_->begin() + static_cast<std::ptrdiff_t>(i)); }
    // Removes the first element equal to v; true when one was found.
    bool remove(const T& v) {
        auto it = std::find(items_->begin(), items_->end(), v);
        if (it == items_->end()) return false;
        items_->erase(it);
        return true;
    }
    // Needs from + n <= size(). On {a, b, c, d}, from 1 and n 2 leave {a, d}.
    void removeRange(std::size_t from, std::size_t n) {
        items_->erase(items_->begin() + static_cast<std::ptrdiff_t>(from),
                      items_->begin() + static_cast<std::ptrdiff_t>(from + n));
    }
    bool contains(const T& v) const { return std::find(items_->begin(), items_->end(), v) != items_->end(); }
    // Gives the first match when there are duplicates, or -1 when there is none.
    int indexOf(const T& v) const {
        auto it = std::find(items_->begin(), items_->end(), v);
        return it == items_->end() ? -1 : static_cast<int>(it - items_->begin());
    }
    // Empties the list for every holder; to detach just one, assign it a new List.
    void clear() { items_->clear(); }
    void reserve(std::size_t n) { items_->reserve(n); }
    void resize(std::size_t n) { items_->resize(n); }

    // A range-for loop must not add or remove elements, not even through another copy of the list.
    auto begin() { return items_->begin(); }
    auto end() { return items_->end(); }
    auto begin() const { return items_->cbegin(); }
    auto end() const { return items_->cend(); }
    std::vector<T>& vector() { return *items_; }
    const std::vector<T>& vector() const { return *items_; }

private:
    // Set by both constructors and dereferenced without a check, so a moved-from List must be
    // assigned again before use.
    std::shared_ptr<std::vector<T>> items_;
};

}  // namespace convoy
