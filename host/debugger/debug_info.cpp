#include "host/debugger/debug_info.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/files/bounded_file.h"

namespace vardek {

namespace debug_info {

namespace {

namespace fs = std::filesystem;

// A record that does not have the form its type letter promises.
struct Malformed {
    std::string what;
};

[[noreturn]] void Reject(const std::string& what) { throw Malformed{what}; }

constexpr unsigned maxFieldBits = 32;

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

template <class Number>
Number ParseInteger(std::string_view text, int base, const char* what) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        Reject(std::string(what) + " '" + std::string(text) + "' is not a number");
    }
    return value;
}

std::uint16_t ParseAddress(std::string_view hex) {
    const auto value = ParseInteger<std::uint32_t>(hex, 16, "the address");
    if (value > 0xFFFF) Reject("the address 0x" + std::string(hex) + " is beyond 64 KiB");
    return static_cast<std::uint16_t>(value);
}

// "G$counter$0_0$0", "Fone$s", "Lone.main$j$1_0$4", "S$a$0_0$0".
SymbolKey ParseKey(std::string_view text) {
    const std::vector<std::string_view> parts = Split(text, '$');
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) Reject("the name '" + std::string(text) + "'");
    SymbolKey key;
    switch (parts[0].front()) {
    case 'G':
        key.scope = Scope::Global;
        break;
    case 'F':
        key.scope = Scope::File;
        break;
    case 'L':
        key.scope = Scope::Local;
        break;
    case 'S':
        key.scope = Scope::Member;
        break;
    default:
        Reject("the scope of '" + std::string(text) + "'");
    }
    key.scopeName = parts[0].substr(1);
    key.name = parts[1];
    if (parts.size() > 2) key.level = parts[2];
    if (parts.size() > 3) key.block = parts[3];
    return key;
}

TypeLink ParseLink(std::string_view code) {
    using Kind = TypeLink::Kind;
    TypeLink link;
    link.text = code;
    if (code.size() < 2) return link;
    static constexpr std::pair<std::string_view, Kind> plain[] = {
        {"DF", Kind::Function},    {"DG", Kind::GenericPointer}, {"DC", Kind::CodePointer},  {"DX", Kind::XdataPointer},
        {"DD", Kind::DataPointer}, {"DP", Kind::PagedPointer},   {"DI", Kind::IdataPointer}, {"SL", Kind::Long},
        {"SI", Kind::Int},         {"SC", Kind::Char},           {"SS", Kind::Short},        {"SV", Kind::Void},
        {"SF", Kind::Float},       {"SX", Kind::Sbit},
    };
    for (const auto& [name, kind] : plain) {
        if (code == name) {
            link.kind = kind;
            return link;
        }
    }
    const std::string_view tail = code.substr(2);
    if (code.starts_with("DA")) {  // DA<n>, SDCC 4 adds a 'd'
        link.kind = Kind::Array;
        link.count = ParseInteger<unsigned>(tail.ends_with('d') ? tail.substr(0, tail.size() - 1) : tail, 10,
                                            "the array length");
    } else if (code.starts_with("ST")) {
        link.kind = Kind::Struct;
        link.text = tail;
    } else if (code.starts_with("SB")) {  // SB<offset>$<width>
        const std::vector<std::string_view> parts = Split(tail, '$');
        link.kind = Kind::BitField;
        link.offset = ParseInteger<unsigned>(parts[0], 10, "the bit offset");
        link.count = parts.size() > 1 ? ParseInteger<unsigned>(parts[1], 10, "the bit width") : 1;
        // A bit-field lies in the bits of one int or long. SDCC writes a
        // width of 0 for a compiler temporary that holds a bit ("sloc").
        if (link.offset >= maxFieldBits) Reject("the bit offset " + std::to_string(link.offset) + " is beyond bit 31");
        if (link.count > maxFieldBits) Reject("the bit width " + std::to_string(link.count) + " is not 0 to 32");
    }
    return link;
}

// "{2}DF,SC:U"
TypeChain ParseType(std::string_view text) {
    TypeChain type;
    type.text = text;
    const std::size_t close = text.find('}');
    if (!text.starts_with('{') || close == std::string_view::npos) Reject("the type '" + std::string(text) + "'");
    type.size = ParseInteger<unsigned>(text.substr(1, close - 1), 10, "the size");
    std::string_view chain = text.substr(close + 1);
    const std::size_t colon = chain.rfind(':');
    if (colon == std::string_view::npos) Reject("the type '" + std::string(text) + "' has no sign");
    type.isSigned = chain.substr(colon + 1) == "S";
    chain = chain.substr(0, colon);
    for (std::string_view code : Split(chain, ',')) type.links.push_back(ParseLink(code));
    return type;
}

// Splits "<key>(<type>)<rest>" with the parentheses matched, since a
// struct record nests whole symbols.
struct KeyTypeRest {
    std::string_view key;
    std::string_view type;
    std::string_view rest;
};

KeyTypeRest SplitKeyTypeRest(std::string_view text) {
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos) Reject("no type in '" + std::string(text) + "'");
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0)
            return {text.substr(0, open), text.substr(open + 1, i - open - 1), text.substr(i + 1)};
    }
    Reject("unbalanced parentheses");
}

// ",E,0,0" or ",R,0,0,[r4,r5]" after the type; `extra` more fields for
// function records.
std::vector<std::string_view> Fields(std::string_view rest, std::size_t least) {
    if (!rest.starts_with(',')) Reject("no address space after the type");
    rest.remove_prefix(1);
    std::string_view registers;
    if (const std::size_t bracket = rest.find(",["); bracket != std::string_view::npos) {
        registers = rest.substr(bracket + 1);
        rest = rest.substr(0, bracket);
    }
    std::vector<std::string_view> fields = Split(rest, ',');
    if (fields.size() < least) Reject("too few fields");
    if (!registers.empty()) fields.push_back(registers);
    return fields;
}

Symbol ParseSymbolBody(std::string_view body, std::size_t extraFields) {
    const KeyTypeRest parts = SplitKeyTypeRest(body);
    Symbol symbol;
    symbol.key = ParseKey(parts.key);
    symbol.type = ParseType(parts.type);
    const std::vector<std::string_view> fields = Fields(parts.rest, 3 + extraFields);
    if (fields[0].size() != 1) Reject("the address space '" + std::string(fields[0]) + "'");
    symbol.space = fields[0].front();
    symbol.onStack = ParseInteger<int>(fields[1], 10, "the on-stack flag") != 0;
    symbol.stackOffset = ParseInteger<int>(fields[2], 10, "the stack offset");
    const std::string_view last = fields.back();
    if (last.starts_with('[') && last.ends_with(']')) {
        for (std::string_view reg : Split(last.substr(1, last.size() - 2), ',')) {
            if (!reg.empty()) symbol.registers.emplace_back(reg);
        }
    }
    return symbol;
}

Function ParseFunction(std::string_view body) {
    Function function;
    function.symbol = ParseSymbolBody(body, 3);
    const std::vector<std::string_view> fields = Fields(SplitKeyTypeRest(body).rest, 6);
    function.isInterrupt = ParseInteger<int>(fields[3], 10, "the interrupt flag") != 0;
    function.interruptNumber = ParseInteger<int>(fields[4], 10, "the interrupt number");
    function.registerBank = ParseInteger<int>(fields[5], 10, "the register bank");
    return function;
}

// "Fone$s[({0}S:S$a$0_0$0({1}SC:U),Z,0,0)({1}...)]"
StructType ParseStruct(std::string_view body) {
    const std::size_t open = body.find('[');
    if (open == std::string_view::npos || !body.ends_with(']')) Reject("no member list");
    const SymbolKey key = ParseKey(body.substr(0, open));
    StructType type{key.scopeName, key.name, {}};
    std::string_view members = body.substr(open + 1, body.size() - open - 2);
    while (!members.empty()) {
        // Each member is "({offset}S:<symbol>)".
        int depth = 0;
        std::size_t end = 0;
        for (; end < members.size(); ++end) {
            if (members[end] == '(') ++depth;
            if (members[end] == ')' && --depth == 0) break;
        }
        if (!members.starts_with("({") || end == members.size()) Reject("a member");
        const std::string_view member = members.substr(1, end - 1);
        const std::size_t close = member.find('}');
        if (close == std::string_view::npos || member.substr(close + 1, 2) != "S:") Reject("a member");
        type.members.push_back({ParseInteger<unsigned>(member.substr(1, close - 1), 10, "the member offset"),
                                ParseSymbolBody(member.substr(close + 3), 0)});
        members.remove_prefix(end + 1);
    }
    return type;
}

// The linker records, tied to their symbols once all are read.
struct LinkerAddresses {
    std::vector<std::pair<SymbolKey, std::uint16_t>> symbols;
    std::vector<std::pair<SymbolKey, std::uint16_t>> functionEnds;
};

void ParseLinkerRecord(std::string_view body, DebugInfo& info, LinkerAddresses& linker) {
    const std::size_t colon = body.rfind(':');
    if (colon == std::string_view::npos) Reject("no address");
    const std::uint16_t address = ParseAddress(body.substr(colon + 1));
    const std::string_view what = body.substr(0, colon);
    if (what.starts_with("C$")) {
        // C$<file>$<line>$<level>$<block>: the file name may hold '$', so
        // the three numbers are taken from the end.
        std::string_view rest = what.substr(2);
        std::size_t cut = rest.size();
        for (int field = 0; field < 3; ++field) {
            cut = cut == 0 ? std::string_view::npos : rest.rfind('$', cut - 1);
            if (cut == std::string_view::npos) Reject("a line record needs file, line, level and block");
        }
        if (cut == 0) Reject("a line record without a file name");
        const std::string_view lineText = rest.substr(cut + 1, rest.find('$', cut + 1) - cut - 1);
        info.lines.push_back(
            {std::string(rest.substr(0, cut)), ParseInteger<unsigned>(lineText, 10, "the line"), address});
    } else if (what.starts_with("A$")) {
        // Assembler lines: nothing the debugger shows.
    } else if (what.starts_with('X')) {
        linker.functionEnds.emplace_back(ParseKey(what.substr(1)), address);
    } else {
        linker.symbols.emplace_back(ParseKey(what), address);
    }
}

// A symbol's key, whole or by name only (level and block empty), as views
// of the strings of a SymbolKey kept elsewhere: looked up without copies.
struct KeyView {
    Scope scope;
    std::string_view scopeName, name, level, block;
    bool operator==(const KeyView&) const = default;
};

KeyView WholeKey(const SymbolKey& key) { return {key.scope, key.scopeName, key.name, key.level, key.block}; }
KeyView NameOnly(const SymbolKey& key) { return {key.scope, key.scopeName, key.name, {}, {}}; }

struct KeyViewHash {
    std::size_t operator()(const KeyView& key) const {
        std::size_t hash = static_cast<std::size_t>(key.scope);
        for (std::string_view part : {key.scopeName, key.name, key.level, key.block})
            hash = hash * 31 + std::hash<std::string_view>{}(part);
        return hash;
    }
};

using LinkerRecords = std::vector<std::pair<SymbolKey, std::uint16_t>>;

// The linker records by name, each name's in file order; it views the
// records' keys, which must outlive it. A name is claimed once a symbol
// holds it.
class AddressIndex {
public:
    explicit AddressIndex(const LinkerRecords& records) : records_(records), next_(records.size(), none) {
        byName_.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto [chain, added] = byName_.try_emplace(NameOnly(records[i].first), Chain{i, i, false});
            if (added) continue;
            next_[chain->second.last] = i;
            chain->second.last = i;
        }
    }
    // The address of the exact key, else of the first record with its name
    // (SDCC writes a function's level and block differently in the two).
    std::optional<std::uint16_t> Find(const SymbolKey& key) const {
        const auto chain = byName_.find(NameOnly(key));
        if (chain == byName_.end()) return std::nullopt;
        for (std::size_t i = chain->second.first; i != none; i = next_[i]) {
            const SymbolKey& record = records_[i].first;
            if (record.level == key.level && record.block == key.block) return records_[i].second;
        }
        return records_[chain->second.first].second;
    }
    // False when the name was claimed already.
    bool Claim(const SymbolKey& key) {
        const auto chain = byName_.find(NameOnly(key));
        return chain != byName_.end() && !std::exchange(chain->second.claimed, true);
    }

private:
    static constexpr std::size_t none = ~std::size_t{0};
    struct Chain {
        std::size_t first;
        std::size_t last;
        bool claimed;
    };
    const LinkerRecords& records_;
    std::vector<std::size_t> next_;  // the next record of the same name
    std::unordered_map<KeyView, Chain, KeyViewHash> byName_;
};

// A local that only the linker names: one byte of unknown type, shown
// rather than lost.
Symbol LinkerOnlyLocal(const SymbolKey& key, std::uint16_t address) {
    Symbol symbol;
    symbol.key = key;
    symbol.module = key.scopeName.substr(0, key.scopeName.find('.'));
    symbol.type.size = 1;
    symbol.type.links = {TypeLink{TypeLink::Kind::Unknown, 0, 0, "?"}};
    symbol.type.text = "{1}?";
    symbol.space = 'E';
    symbol.address = address;
    symbol.linkerOnly = true;
    return symbol;
}

void TieAddresses(DebugInfo& info, const LinkerAddresses& linker) {
    AddressIndex symbolAddresses(linker.symbols);
    for (Symbol& symbol : info.symbols) {
        symbol.address = symbolAddresses.Find(symbol.key);
        symbolAddresses.Claim(symbol.key);
    }
    for (const auto& [key, address] : linker.symbols) {
        if (key.scope == Scope::Local && symbolAddresses.Claim(key))
            info.symbols.push_back(LinkerOnlyLocal(key, address));
    }
    const AddressIndex functionEnds(linker.functionEnds);
    for (Function& function : info.functions) {
        function.start = function.symbol.address = symbolAddresses.Find(function.symbol.key);
        function.end = functionEnds.Find(function.symbol.key);
    }
}

// The keys of the symbols read so far, each once: SDCC repeats a global's
// record in every module that declares it.
class SymbolKeys {
public:
    explicit SymbolKeys(const std::vector<Symbol>& symbols)
        : symbols_(symbols), known_(0, ByKey{symbols}, SameKey{symbols}) {}
    // Whether the last of the symbols has a key none before it had; the
    // caller removes it when not.
    bool LastIsNew() { return known_.insert(symbols_.size() - 1).second; }

private:
    // The set holds indexes into the symbols, which may move as they grow.
    struct ByKey {
        const std::vector<Symbol>& symbols;
        std::size_t operator()(std::size_t i) const { return KeyViewHash{}(WholeKey(symbols[i].key)); }
    };
    struct SameKey {
        const std::vector<Symbol>& symbols;
        bool operator()(std::size_t a, std::size_t b) const {
            return WholeKey(symbols[a].key) == WholeKey(symbols[b].key);
        }
    };
    const std::vector<Symbol>& symbols_;
    std::unordered_set<std::size_t, ByKey, SameKey> known_;
};

void ParseRecord(char type, std::string_view body, const std::string& module, DebugInfo& info, LinkerAddresses& linker,
                 SymbolKeys& symbolKeys) {
    switch (type) {
    case 'M':
        if (body.empty()) Reject("a module record without a name");
        info.modules.emplace_back(body);
        break;
    case 'F': {
        Function function = ParseFunction(body);
        function.symbol.module = module;
        info.functions.push_back(std::move(function));
        break;
    }
    case 'S': {
        Symbol symbol = ParseSymbolBody(body, 0);
        symbol.module = module;
        // A function's own symbol record repeats its F record, and each
        // module that declares a global repeats it.
        if (symbol.type.IsFunction()) break;
        info.symbols.push_back(std::move(symbol));
        if (!symbolKeys.LastIsNew()) info.symbols.pop_back();
        break;
    }
    case 'T':
        info.structs.push_back(ParseStruct(body));
        break;
    case 'L':
        ParseLinkerRecord(body, info, linker);
        break;
    default:
        break;  // a record type of a later SDCC: nothing the debugger needs
    }
}

// The struct a type holds in its own bytes, and how many bytes one takes:
// a struct's, or an element's of an array of them (as the parts of a
// variable divide them); none for other types, a pointer to a struct
// among them.
struct StructUse {
    std::string_view name;
    std::uint64_t bytes;
};

std::optional<StructUse> StructIn(const TypeChain& type) {
    std::uint64_t bytes = type.size;
    std::size_t link = 0;
    for (; link < type.links.size() && type.links[link].kind == TypeLink::Kind::Array; ++link) {
        if (type.links[link].count == 0) return std::nullopt;
        bytes /= type.links[link].count;
    }
    if (link + 1 != type.links.size() || type.links[link].kind != TypeLink::Kind::Struct) return std::nullopt;
    return StructUse{type.links[link].text, bytes};
}

std::uint64_t End(const StructMember& member) { return std::uint64_t{member.offset} + member.member.type.size; }

std::string ByteCount(std::uint64_t bytes) { return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes"); }

// A variable of a struct type (or a member of one) that the struct's
// members do not fit in: one phrase naming the member outside it. Where
// several structs share a name, the variable has to fit the one whose
// members end first.
std::optional<std::string> StructMisfit(const DebugInfo& info) {
    struct Layout {
        const StructType* type;
        const StructMember* last;  // the member that ends last; none in an empty struct
        std::uint64_t end;
    };
    std::unordered_map<std::string_view, Layout> tightest;
    for (const StructType& type : info.structs) {
        Layout layout{&type, nullptr, 0};
        for (const StructMember& member : type.members) {
            if (End(member) > layout.end) layout = {&type, &member, End(member)};
        }
        const auto [known, added] = tightest.emplace(type.name, layout);
        if (!added && layout.end < known->second.end) known->second = layout;
    }
    const auto misfit = [&](const Symbol& symbol) -> std::optional<std::string> {
        const std::optional<StructUse> use = StructIn(symbol.type);
        if (!use) return std::nullopt;
        const auto layout = tightest.find(use->name);
        if (layout == tightest.end() || layout->second.end <= use->bytes) return std::nullopt;
        const StructMember& member = *layout->second.last;
        return "the member " + member.member.key.name + " of struct " + layout->second.type->name + " (" +
               ByteCount(member.member.type.size) + " at offset " + std::to_string(member.offset) +
               ") lies outside the " + ByteCount(use->bytes) + " of " + symbol.key.name;
    };
    for (const Symbol& symbol : info.symbols) {
        if (auto found = misfit(symbol)) return found;
    }
    for (const StructType& type : info.structs) {
        for (const StructMember& member : type.members) {
            if (auto found = misfit(member.member)) return found;
        }
    }
    return std::nullopt;
}

bool SameFile(std::string_view recorded, std::string_view asked) {
    if (recorded == asked) return true;
    return fs::path(recorded).filename() == fs::path(asked).filename() &&
           (fs::path(recorded).filename() == fs::path(recorded) || fs::path(asked).filename() == fs::path(asked));
}

// The first line of `text`, taken off it. A line ends at LF, CR LF or a
// lone CR, so a file whose line ends were turned into CRs holds the same
// records.
std::string_view TakeLine(std::string_view& text) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
        text = {};
    } else {
        text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    return line;
}

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

}  // namespace

std::string_view SpaceName(char space) {
    switch (space) {
    case 'A':
        return "xstack";
    case 'B':
        return "stack";
    case 'C':
    case 'D':
        return "code";
    case 'E':
        return "data";
    case 'F':
        return "xdata";
    case 'G':
        return "idata";
    case 'H':
        return "bit";
    case 'I':
        return "sfr";
    case 'J':
        return "sbit";
    case 'R':
        return "reg";
    default:
        return "none";
    }
}

void DebugInfo::Finish() {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LineRecord& a, const LineRecord& b) { return a.address < b.address; });
}

const Function* DebugInfo::FunctionAt(std::uint16_t address) const {
    for (const Function& function : functions)
        if (function.Contains(address)) return &function;
    return nullptr;
}

const Function* DebugInfo::FunctionNamed(std::string_view name) const {
    for (const Function& function : functions)
        if (function.Name() == name) return &function;
    return nullptr;
}

std::optional<SourceLocation> DebugInfo::LineAt(std::uint16_t pc) const {
    const Function* function = FunctionAt(pc);
    if (function == nullptr) return std::nullopt;
    const auto byAddress = [](const LineRecord& record, std::uint16_t address) { return record.address < address; };
    // The records inside the function up to pc; if none comes before pc,
    // the function's first (SDCC may give a one-line function its line only
    // at its end).
    const auto first = std::lower_bound(lines.begin(), lines.end(), *function->start, byAddress);
    auto last = std::upper_bound(lines.begin(), lines.end(), pc, [](std::uint16_t address, const LineRecord& record) {
        return address < record.address;
    });
    if (last == first) {
        if (first == lines.end() || first->address > *function->end) return std::nullopt;
        last =
            std::upper_bound(first, lines.end(), first->address,
                             [](std::uint16_t address, const LineRecord& record) { return address < record.address; });
    }
    const std::uint16_t at = std::prev(last)->address;
    const LineRecord* best = nullptr;
    for (auto record = std::lower_bound(first, last, at, byAddress); record != last; ++record)
        if (best == nullptr || record->line > best->line) best = &*record;
    // Lines whose code starts together inside the body ("return x;" and
    // the closing brace) are named together; the opening line at the
    // function's start is not a line of the body.
    unsigned firstLine = best->line;
    if (at != *function->start) {
        for (auto record = std::lower_bound(first, last, at, byAddress); record != last; ++record)
            if (record->file == best->file) firstLine = std::min(firstLine, record->line);
    }
    return SourceLocation{best->file, best->line, firstLine};
}

std::string LineText(const SourceLocation& location) {
    std::string text = location.file + ":";
    if (location.firstLine != 0 && location.firstLine < location.line) text += std::to_string(location.firstLine) + "-";
    return text + std::to_string(location.line);
}

bool DebugInfo::IsLineStart(std::uint16_t address) const {
    const auto record = std::lower_bound(lines.begin(), lines.end(), address,
                                         [](const LineRecord& r, std::uint16_t a) { return r.address < a; });
    return record != lines.end() && record->address == address;
}

std::optional<ResolvedLine> DebugInfo::ResolveLine(std::string_view file, unsigned line) const {
    return FileLines(*this, file).Resolve(line);
}

FileLines::FileLines(const DebugInfo& info, std::string_view file) {
    for (const LineRecord& record : info.lines)
        if (SameFile(record.file, file)) byLine_.push_back(&record);
    std::stable_sort(byLine_.begin(), byLine_.end(),
                     [](const LineRecord* a, const LineRecord* b) { return a->line < b->line; });
}

// The first line with code at or after `line`; where several recorded file
// names match, the one whose record comes first by address.
std::optional<ResolvedLine> FileLines::Resolve(unsigned line) const {
    auto record = std::lower_bound(byLine_.begin(), byLine_.end(), line,
                                   [](const LineRecord* r, unsigned wanted) { return r->line < wanted; });
    if (record == byLine_.end()) return std::nullopt;
    ResolvedLine resolved{(*record)->file, (*record)->line, {}};
    for (; record != byLine_.end() && (*record)->line == resolved.line; ++record)
        if ((*record)->file == resolved.file) resolved.addresses.push_back((*record)->address);
    std::sort(resolved.addresses.begin(), resolved.addresses.end());
    resolved.addresses.erase(std::unique(resolved.addresses.begin(), resolved.addresses.end()),
                             resolved.addresses.end());
    return resolved;
}

std::optional<std::string> DebugInfo::LabelAt(std::uint16_t address) const {
    for (const Function& function : functions)
        if (function.start == address) return function.Name();
    return std::nullopt;
}

std::vector<const Symbol*> DebugInfo::Globals() const {
    std::vector<const Symbol*> globals;
    for (const Symbol& symbol : symbols) {
        if (symbol.key.scope != Scope::Global && symbol.key.scope != Scope::File) continue;
        if (symbol.space == 'I' || symbol.space == 'J' || symbol.type.IsFunction()) continue;
        globals.push_back(&symbol);
    }
    return globals;
}

const StructType* DebugInfo::StructNamed(std::string_view name) const {
    for (const StructType& type : structs)
        if (type.name == name) return &type;
    return nullptr;
}

DebugInfo ParseDebugFile(std::string_view text, const fs::path& name) {
    DebugInfo info;
    LinkerAddresses linker;
    SymbolKeys symbolKeys(info.symbols);
    std::string module;
    std::size_t lineNumber = 0;
    std::size_t records = 0;
    while (!text.empty()) {
        const std::string_view line = TakeLine(text);
        ++lineNumber;
        if (line.empty()) continue;
        const auto failHere = [&](const std::string& why) {
            throw DebugFileError("The debug file " + Quoted(name) + " is not one vardek can read: line " +
                                 std::to_string(lineNumber) + " " + why + ".");
        };
        if (line.size() > maxLineBytes) failHere("is longer than " + std::to_string(maxLineBytes) + " bytes");
        if (line.size() < 2 || line[1] != ':' || !std::isupper(static_cast<unsigned char>(line[0]))) {
            failHere("is not an SDCC debug record");
        }
        try {
            ParseRecord(line[0], line.substr(2), module, info, linker, symbolKeys);
        } catch (const Malformed& malformed) {
            failHere(std::string("is a malformed ") + line[0] + " record (" + malformed.what + ")");
        }
        if (line[0] == 'M') module = info.modules.back();
        ++records;
    }
    if (records == 0) throw DebugFileError("The debug file " + Quoted(name) + " holds no SDCC debug records.");
    if (const std::optional<std::string> misfit = StructMisfit(info))
        throw DebugFileError("The debug file " + Quoted(name) + " is not one vardek can read: " + *misfit + ".");
    TieAddresses(info, linker);
    info.Finish();
    return info;
}

DebugInfo ReadDebugFile(const fs::path& path) {
    std::string text;
    try {
        text = ReadBoundedFile(path, maxFileBytes, "is too large for an SDCC debug file");
    } catch (const FileReadError& error) {
        throw DebugFileError("The debug file " + Quoted(path) + " " + error.what() + ".");
    }
    return ParseDebugFile(text, path);
}

fs::path DebugFilePathFor(const fs::path& image) { return fs::path(image).replace_extension(".cdb"); }

}  // namespace debug_info

}  // namespace vardek
