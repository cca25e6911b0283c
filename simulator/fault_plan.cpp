/*
 * Translates fault kinds to and from their names, and keeps a table of fault rules by selector
 * that Take consults for a frame. Take finds the rule and counts down its uses through Use, so a
 * rule disappears with its last use. One mutex guards the table: the public members lock it, and
 * Use relies on the lock Take already holds.
 */
#include "fault_plan.h"

#include <algorithm>
#include <array>
#include <utility>

namespace morvane::sim {
namespace {

constexpr uint8_t kDefaultRefusal = 2;

constexpr std::array<std::pair<FaultKind, std::string_view>, 12> kNames = {{
    {FaultKind::kNoReply, "no-reply"},
    {FaultKind::kDelay, "delay"},
    {FaultKind::kLate, "late"},
    {FaultKind::kWrongLength, "wrong-length"},
    {FaultKind::kRefuse, "refuse"},
    {FaultKind::kBadCrc, "bad-crc"},
    {FaultKind::kBadEscape, "bad-escape"},
    {FaultKind::kNoise, "noise"},
    {FaultKind::kOverlong, "overlong"},
    {FaultKind::kOneByte, "one-byte"},
    {FaultKind::kBadInnerCrc, "bad-inner-crc"},
    {FaultKind::kHangUp, "hang-up"},
}};

}  // namespace

// The search result is dereferenced without a check, so each FaultKind needs its row in kNames.
std::string_view FaultKindName(FaultKind kind) {
    const auto found = std::find_if(kNames.begin(), kNames.end(), [&](const auto& n) { return n.first == kind; });
    return found->second;
}

std::optional<FaultKind> ParseFaultKind(std::string_view name) {
    const auto found = std::find_if(kNames.begin(), kNames.end(), [&](const auto& n) { return n.second == name; });
    if (found == kNames.end()) return std::nullopt;
    return found->first;
}

std::optional<Fault> DefaultFault(FaultKind kind) {
    if (kind == FaultKind::kDelay) return std::nullopt;
    return Fault{kind, kind == FaultKind::kRefuse ? kDefaultRefusal : 0u};
}

void FaultPlan::Set(std::string_view selector, Fault fault, std::optional<uint32_t> times) {
    // This comes before the lock because Clear takes the same non-recursive mutex.
    if (times == 0u) return Clear(selector);
    std::lock_guard lock(mutex_);
    rules_.insert_or_assign(std::string(selector), Rule{fault, times});
}

void FaultPlan::Clear(std::string_view selector) {
    std::lock_guard lock(mutex_);
    if (const auto found = rules_.find(selector); found != rules_.end()) rules_.erase(found);
}

void FaultPlan::ClearAll() {
    std::lock_guard lock(mutex_);
    rules_.clear();
}

std::optional<Fault> FaultPlan::Take(std::string_view name, bool is_reply) {
    std::lock_guard lock(mutex_);
    // A command's own rule hides the one for all, whose count then stays untouched.
    if (auto own = Use(name)) return own;
    if (is_reply) return Use(kAll);
    return std::nullopt;
}

std::optional<Fault> FaultPlan::Use(std::string_view selector) {
    const auto found = rules_.find(selector);
    if (found == rules_.end()) return std::nullopt;
    const Fault fault = found->second.fault;
    // The fault is copied beforehand because erasing destroys the rule. With two uses, the first
    // call leaves 1 and the second reaches 0 and erases; a rule without a count stays.
    if (auto& remaining = found->second.remaining; remaining && --*remaining == 0) rules_.erase(found);
    return fault;
}

std::map<std::string, FaultPlan::Rule, std::less<>> FaultPlan::Rules() const {
    std::lock_guard lock(mutex_);
    return rules_;
}

}  // namespace morvane::sim
