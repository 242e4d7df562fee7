#include "service/SignInThrottle.h"

#include <algorithm>

namespace service {

std::int64_t SignInThrottle::waitAfter(int failures) {
    if (failures <= 0) return 0;
    const int doublings = std::min(failures - 1, 30);
    return std::min(FIRST_WAIT_MS << doublings, MAX_WAIT_MS);
}

std::string SignInThrottle::pairKey(std::string_view name, std::string_view address) {
    std::string key(address.substr(0, NAME_BYTES));
    key += '\n';
    key += nameKey(name);
    return key;
}

std::int64_t SignInThrottle::remaining(const Table& table, const std::string& key, std::int64_t nowMs) const {
    const auto it = table.find(key);
    if (it == table.end() || nowMs - it->second.lastMs >= FORGET_MS) return 0;
    return std::max<std::int64_t>(0, it->second.lastMs + waitAfter(it->second.failures) - nowMs);
}

SignInThrottle::Count& SignInThrottle::entry(Table& table, const std::string& key, std::int64_t nowMs) {
    auto it = table.find(key);
    if (it != table.end()) {
        if (nowMs - it->second.lastMs >= FORGET_MS) it->second.failures = 0;
        return it->second;
    }
    // Full: the forgotten go first, else the oldest, so that the table stays bounded
    // whatever number of addresses or names a flood brings.
    if (table.size() >= MAX_ENTRIES) {
        std::erase_if(table, [&](const auto& e) { return nowMs - e.second.lastMs >= FORGET_MS && !e.second.trusted; });
        if (table.size() >= MAX_ENTRIES)
            table.erase(std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
                return a.second.lastMs < b.second.lastMs;
            }));
    }
    return table[key];
}

std::int64_t SignInThrottle::waitMs(std::string_view name, std::string_view address, std::int64_t nowMs) {
    std::lock_guard lock(_mutex);
    const std::string pair = pairKey(name, address);
    const std::string place(address.substr(0, NAME_BYTES));
    std::int64_t wait = std::max(remaining(_addresses, place, nowMs), remaining(_pairs, pair, nowMs));
    const auto p = _pairs.find(pair);
    const bool failedHere = p != _pairs.end() && p->second.failures > 0 && nowMs - p->second.lastMs < FORGET_MS;
    const bool trusted = p != _pairs.end() && p->second.trusted;
    if (failedHere && !trusted) wait = std::max(wait, remaining(_names, nameKey(name), nowMs));
    return wait;
}

void SignInThrottle::failed(std::string_view name, std::string_view address, std::int64_t nowMs) {
    std::lock_guard lock(_mutex);
    for (auto [table, key] : {std::pair{&_addresses, std::string(address.substr(0, NAME_BYTES))},
                              std::pair{&_names, nameKey(name)}, std::pair{&_pairs, pairKey(name, address)}}) {
        Count& c = entry(*table, key, nowMs);
        ++c.failures;
        c.lastMs = nowMs;
    }
}

void SignInThrottle::succeeded(std::string_view name, std::string_view address, std::int64_t nowMs) {
    std::lock_guard lock(_mutex);
    _addresses.erase(std::string(address.substr(0, NAME_BYTES)));
    Count& c = entry(_pairs, pairKey(name, address), nowMs);
    c.failures = 0;
    c.lastMs = nowMs;
    c.trusted = true;
}

void SignInThrottle::forgive(std::string_view name) {
    std::lock_guard lock(_mutex);
    _names.erase(nameKey(name));
    const std::string suffix = "\n" + nameKey(name);
    std::erase_if(_pairs, [&](const auto& e) { return e.first.ends_with(suffix) && !e.second.trusted; });
}

}  // namespace service
