/*
 * Merges a saved order with the names at hand and computes the new order after a drag. moving
 * builds on applying, which removes duplicates.
 */
#include "zendrova/configuration/PeerOrder.hpp"

#include <algorithm>
#include <unordered_set>

namespace zendrova {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::vector<std::string> PeerOrder::applying(const std::vector<std::string>& saved,
                                             const std::vector<std::string>& names) {
    const std::unordered_set<std::string> wanted(names.begin(), names.end());
    std::unordered_set<std::string> kept;
    std::vector<std::string> result;
    auto keep = [&](const std::string& name) {
        // The first mention wins: saved b, a, b with names a, b, c gives b, a, c.
        if (wanted.contains(name) && kept.insert(name).second) {
            result.push_back(name);
        }
    };
    std::for_each(saved.begin(), saved.end(), keep);
    std::for_each(names.begin(), names.end(), keep);
    return result;
}

std::optional<std::vector<std::string>> PeerOrder::moving(const std::string& moved, const std::string& target,
                                                          bool after, const std::vector<std::string>& visible,
                                                          const std::vector<std::string>& saved) {
    if (moved == target || !contains(visible, moved) || !contains(visible, target)) {
        return std::nullopt;
    }
    // Adding the saved names to the wanted ones keeps hidden peers in place. With saved a, b, c
    // and b hidden, moving a behind c gives b, c, a.
    std::vector<std::string> everyone = saved;
    everyone.insert(everyone.end(), visible.begin(), visible.end());
    auto order = applying(saved, everyone);
    std::erase(order, moved);
    // Searched after the erase, which invalidates iterators. The target is visible and differs
    // from moved, so it is found.
    auto position = std::find(order.begin(), order.end(), target);
    if (after) {
        ++position;
    }
    order.insert(position, moved);
    return order;
}

}  // namespace zendrova
