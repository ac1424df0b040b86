#include "host/debugger/profile_file.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/opcode_info.h"
#include "host/debugger/coverage_file.h"
#include "host/files/replacing_file.h"

namespace vardek {

namespace {

using debug_info::DebugInfo;
using debug_info::Function;

struct CallSite {
    std::uint16_t address;  // of the call
    std::size_t callee;     // index into the functions
    std::uint64_t calls;
    double calleeTime = 0;  // the callee's time with callees shared out to these calls
};

struct Node {
    const Function* function;
    FunctionProfile profile;
    std::vector<CallSite> sites;
    enum class State { New, Adding, Done } state = State::New;
};

class ProfileBuilder {
public:
    ProfileBuilder(const DebugInfo& info, const InstructionCounts& counts, MachineModel model, const std::uint8_t* code)
        : info_(info), counts_(counts), model_(model) {
        for (const Function& function : info.functions)
            if (function.start && function.end && *function.start <= *function.end)
                nodes_.push_back({&function, {function.Name(), 0, 0, counts.starts[*function.start]}, {}});
        for (std::size_t index = 0; index < nodes_.size(); ++index) {
            startAt_[*nodes_[index].function->start] = index;
        }
        for (Node& node : nodes_) CountSelfAndSites(node, code);
    }

    Profile Build() {
        Profile profile;
        for (unsigned address = 0; address < 65536; ++address) profile.total += TimeAt(address);
        for (std::size_t index = 0; index < nodes_.size(); ++index) AddCallees(index);
        for (const Node& node : nodes_) profile.functions.push_back(node.profile);
        profile.lines = Lines();
        const auto bySelf = [](const auto& a, const auto& b) { return a.self > b.self; };
        std::stable_sort(profile.functions.begin(), profile.functions.end(), bySelf);
        std::stable_sort(profile.lines.begin(), profile.lines.end(), bySelf);
        return profile;
    }

private:
    std::uint64_t TimeAt(unsigned address) const {
        return model_ == MachineModel::Designed ? counts_.starts[address] : counts_.cycles[address];
    }

    void CountSelfAndSites(Node& node, const std::uint8_t* code) {
        for (unsigned pc = *node.function->start; pc <= *node.function->end; ++pc) {
            const std::uint64_t begun = counts_.starts[pc];
            node.profile.self += TimeAt(pc);
            if (begun == 0) continue;
            const std::optional<std::uint16_t> target = FarBranchTarget(code, static_cast<std::uint16_t>(pc));
            if (!target) continue;
            const auto callee = startAt_.find(*target);
            if (callee == startAt_.end() || nodes_[callee->second].function == node.function) continue;
            node.sites.push_back({static_cast<std::uint16_t>(pc), callee->second, begun});
        }
    }

    // Depth first; a function met again while its own sum is open adds
    // nothing for that call.
    std::uint64_t AddCallees(std::size_t index) {
        Node& node = nodes_[index];
        if (node.state == Node::State::Done) return node.profile.withCallees;
        if (node.state == Node::State::Adding) return 0;
        node.state = Node::State::Adding;
        double added = 0;
        for (CallSite& site : node.sites) {
            const std::uint64_t calleeTotal = AddCallees(site.callee);
            const std::uint64_t calleeCalls = nodes_[site.callee].profile.calls;
            if (calleeCalls > 0) site.calleeTime = static_cast<double>(calleeTotal) * site.calls / calleeCalls;
            added += site.calleeTime;
        }
        node.profile.withCallees = node.profile.self + static_cast<std::uint64_t>(added + 0.5);
        node.state = Node::State::Done;
        return node.profile.withCallees;
    }

    // The lines whose code ran, each with the time of its instructions and
    // of the calls made from them, as the functions' sums share it out.
    std::vector<LineProfile> Lines() const {
        struct Sums {
            LineProfile line;
            double calleeTime = 0;
        };
        std::map<std::pair<std::string, unsigned>, Sums> lines;
        const auto sumsAt = [&](const Node& node, std::uint16_t pc) -> Sums* {
            const std::optional<debug_info::SourceLocation> at = info_.LineAt(pc);
            if (!at) return nullptr;
            Sums& sums = lines[{at->file, at->line}];
            sums.line.function = node.profile.name;
            sums.line.file = at->file;
            sums.line.line = at->line;
            return &sums;
        };
        for (const Node& node : nodes_) {
            for (unsigned pc = *node.function->start; pc <= *node.function->end; ++pc)
                if (counts_.starts[pc] != 0)
                    if (Sums* sums = sumsAt(node, static_cast<std::uint16_t>(pc))) sums->line.self += TimeAt(pc);
            for (const CallSite& site : node.sites)
                if (Sums* sums = sumsAt(node, site.address)) sums->calleeTime += site.calleeTime;
        }
        const std::map<std::string, LineRunCounts> runs = RunCountsByFile(info_, counts_);
        std::vector<LineProfile> profiles;
        for (auto& [where, sums] : lines) {
            sums.line.withCallees = sums.line.self + static_cast<std::uint64_t>(sums.calleeTime + 0.5);
            if (const auto file = runs.find(where.first); file != runs.end())
                if (const auto line = file->second.find(where.second); line != file->second.end())
                    sums.line.runs = line->second;
            profiles.push_back(std::move(sums.line));
        }
        return profiles;
    }

    const DebugInfo& info_;
    const InstructionCounts& counts_;
    MachineModel model_;
    std::vector<Node> nodes_;
    std::map<std::uint16_t, std::size_t> startAt_;  // a function's first instruction -> its node
};

std::string PerCall(std::uint64_t time, std::uint64_t calls) {
    char text[32];
    if (calls == 0) return "";
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(time) / static_cast<double>(calls));
    return text;
}

// One row of a flat profile table.
struct FlatRow {
    std::string name;
    std::uint64_t self;
    std::uint64_t withCallees;
    std::uint64_t calls;
};

std::string FlatTableText(const std::string& title, const std::vector<FlatRow>& rows, std::uint64_t total,
                          MachineModel model) {
    const char* unit = model == MachineModel::Designed ? "steps" : "cycles";
    std::string text = title + " (" + (model == MachineModel::Designed ? "steps" : "machine cycles") + "):\n\n";
    char line[256];
    std::snprintf(line, sizeof line, "  %%   cumulative %10s %8s %10s %10s\n", "self", "", "self", "total");
    text += line;
    std::snprintf(line, sizeof line, " time %11s %10s %8s %10s %10s  name\n", unit, unit, "calls", "per call",
                  "per call");
    text += line;
    std::uint64_t cumulative = 0;
    for (const FlatRow& row : rows) {
        cumulative += row.self;
        const double percent = total == 0 ? 0.0 : 100.0 * static_cast<double>(row.self) / static_cast<double>(total);
        std::snprintf(line, sizeof line, "%6.2f %11llu %10llu %8llu %10s %10s  ", percent,
                      static_cast<unsigned long long>(cumulative), static_cast<unsigned long long>(row.self),
                      static_cast<unsigned long long>(row.calls), PerCall(row.self, row.calls).c_str(),
                      PerCall(row.withCallees, row.calls).c_str());
        text += line + row.name + "\n";
    }
    return text;
}

}  // namespace

Profile ProfileOf(const DebugInfo& info, const InstructionCounts& counts, MachineModel model,
                  const std::uint8_t* code) {
    return ProfileBuilder(info, counts, model, code).Build();
}

std::string LineProfile::Name() const { return function + " (" + file + ":" + std::to_string(line) + ")"; }

std::string FlatProfileText(const Profile& profile, MachineModel model) {
    std::vector<FlatRow> functions;
    for (const FunctionProfile& function : profile.functions)
        functions.push_back({function.name, function.self, function.withCallees, function.calls});
    std::vector<FlatRow> lines;
    for (const LineProfile& line : profile.lines)
        lines.push_back({line.Name(), line.self, line.withCallees, line.runs});
    return FlatTableText("Flat profile", functions, profile.total, model) + "\n" +
           FlatTableText("Flat profile by line", lines, profile.total, model);
}

std::string MachineProfileText(const DebugInfo& info) {
    return FlatProfileText(ProfileOf(info, Counts(), machine.model, machine.code), machine.model);
}

void WriteProfileFile(const std::filesystem::path& target, const DebugInfo& info) {
    const std::string text = MachineProfileText(info);
    ReplacingFile file(target, profileFileKind);
    file.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    file.Commit();
}

}  // namespace vardek
