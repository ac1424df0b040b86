#include "host/debugger/variables.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>

#include "host/text/c_literal.h"
#include "host/debugger/call_stack.h"
#include "host/text/hex_text.h"
#include "core/machine_state.h"

namespace vardek {

namespace {

using debug_info::Symbol;
using debug_info::TypeChain;
using debug_info::TypeLink;
using Kind = TypeLink::Kind;

// Shown in full up to this many bytes, then cut short.
constexpr unsigned shownBytes = 16;
// Array elements listed as parts; a longer array shows its first ones.
constexpr unsigned maxParts = 256;
// Array elements in a value's text, and how deep arrays and structs nest in it.
constexpr unsigned shownElements = 16;
constexpr int shownNesting = 4;
// A value's text stops growing past this many chars ("..."): a debug file's
// nested arrays and structs cannot make it large or slow.
constexpr std::size_t shownValueChars = 512;
// The longest string a char pointer's value shows.
constexpr unsigned shownStringChars = 32;

std::uint8_t& ByteIn(char space, std::uint32_t address) {
    switch (space) {
    case 'A':  // external stack and external RAM
    case 'F':
        return machine.xram[address & 0xFFFF];
    case 'C':
    case 'D':
        return machine.code[address & 0xFFFF];
    default:  // internal RAM, its stack, SFRs
        return machine.iram[address & 0xFF];
    }
}

// Bit addresses 0x00-0x7F are in RAM bytes 0x20-0x2F, 0x80-0xFF in the SFR
// bytes at multiples of 8.
std::uint8_t& BitByte(std::uint8_t bitAddress) {
    return machine.iram[bitAddress < 0x80 ? 0x20 + (bitAddress >> 3) : bitAddress & 0xF8];
}

std::uint8_t* StoredByte(const Storage& storage, std::size_t index) {
    switch (storage.kind) {
    case Storage::Kind::Memory:
        return &ByteIn(storage.space, storage.address + static_cast<std::uint32_t>(index));
    case Storage::Kind::Registers:
        return index < storage.registers.size() ? &machine.iram[storage.registers[index]] : nullptr;
    default:
        return nullptr;
    }
}

bool IsInteger(const TypeChain& type) {
    if (type.links.size() != 1) return false;
    const Kind kind = type.links.front().kind;
    return kind == Kind::Char || kind == Kind::Short || kind == Kind::Int || kind == Kind::Long;
}

bool IsBitField(const TypeChain& type) { return type.links.size() == 1 && type.links.front().kind == Kind::BitField; }

bool IsPointer(const TypeChain& type) {
    if (type.links.empty()) return false;
    switch (type.links.front().kind) {
    case Kind::GenericPointer:
    case Kind::CodePointer:
    case Kind::XdataPointer:
    case Kind::DataPointer:
    case Kind::PagedPointer:
    case Kind::IdataPointer:
        return true;
    default:
        return false;
    }
}

// SDCC stores multi-byte values low byte first.
std::uint32_t LittleEndian(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = std::min<std::size_t>(bytes.size(), 4); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

std::vector<std::uint8_t> BytesOf(const Variable& variable, unsigned count) {
    std::vector<std::uint8_t> bytes;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t* byte = StoredByte(variable.storage, i);
        if (byte == nullptr) break;
        bytes.push_back(*byte);
    }
    return bytes;
}

std::string IntegerText(std::uint32_t value, unsigned bits, bool isSigned) {
    if (!isSigned || bits == 0) return std::to_string(value);
    const bool negative = (value >> (bits - 1)) & 1;
    return std::to_string(static_cast<std::int64_t>(value) - (negative ? std::int64_t{1} << bits : 0));
}

std::string BytesText(const std::vector<std::uint8_t>& bytes, unsigned size) {
    std::string text;
    for (std::uint8_t byte : bytes) text.append(text.empty() ? "" : " ").append(HexDigitsOnly(byte, 2));
    if (size > bytes.size()) text += " ...";
    return text;
}

std::uint32_t FieldMask(unsigned width) { return width >= 32 ? ~0u : (1u << width) - 1; }

std::string BaseTypeName(const TypeLink& link, bool isSigned) {
    const std::string sign = isSigned ? "" : "unsigned ";
    switch (link.kind) {
    case Kind::Char:
        return isSigned ? "signed char" : "unsigned char";
    case Kind::Short:
        return sign + "short";
    case Kind::Int:
        return sign + "int";
    case Kind::Long:
        return sign + "long";
    case Kind::Float:
        return "float";
    case Kind::Void:
        return "void";
    case Kind::Struct:
        return "struct " + link.text;
    case Kind::Sbit:
        return "__sbit";
    case Kind::BitField:
        return link.count == 1 ? "__bit" : sign + "int : " + std::to_string(link.count);
    default:
        return "unknown";
    }
}

std::string_view PointerQualifier(Kind kind) {
    switch (kind) {
    case Kind::CodePointer:
        return "__code ";
    case Kind::XdataPointer:
        return "__xdata ";
    case Kind::DataPointer:
        return "__data ";
    case Kind::PagedPointer:
        return "__pdata ";
    case Kind::IdataPointer:
        return "__idata ";
    default:
        return "";
    }
}

// Bank n's register rk is the iram byte 8n + k.
Storage RegisterStorage(const std::vector<std::string>& names, int bank) {
    Storage storage;
    for (const std::string& name : names) {
        if (name.size() != 2 || std::tolower(static_cast<unsigned char>(name[0])) != 'r' || name[1] < '0' ||
            name[1] > '7')
            return {};
        storage.registers.push_back(static_cast<std::uint8_t>(8 * (bank & 3) + (name[1] - '0')));
        storage.registerNames.push_back(name);
    }
    storage.kind = storage.registers.empty() ? Storage::Kind::Nowhere : Storage::Kind::Registers;
    return storage;
}

// The part of `whole` that starts `offset` bytes in, `size` bytes long.
Storage PartStorage(const Storage& whole, std::uint64_t offset, std::uint64_t size) {
    Storage part = whole;
    switch (whole.kind) {
    case Storage::Kind::Memory:
        part.address = static_cast<std::uint16_t>(whole.address + offset);
        return part;
    case Storage::Kind::Registers:
        if (offset + size > whole.registers.size()) return {};
        part.registers.assign(whole.registers.begin() + offset, whole.registers.begin() + offset + size);
        part.registerNames.assign(whole.registerNames.begin() + offset, whole.registerNames.begin() + offset + size);
        return part;
    default:
        return {};
    }
}

[[noreturn]] void Refuse(const std::string& message) { throw VariableError(message); }

// `text` as a signed number: "-3", "0x1f".
std::optional<std::int64_t> SignedLiteral(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    const std::optional<std::uint64_t> magnitude = ParseCLiteral(text);
    if (!magnitude) return std::nullopt;
    if (*magnitude > (std::uint64_t{1} << 40)) return INT64_MAX;  // out of every type's range
    return negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
}

// The range a value of `bits` bits takes.
std::pair<std::int64_t, std::int64_t> RangeOf(unsigned bits, bool isSigned) {
    if (bits == 0) return {0, 0};
    if (isSigned) return {-(std::int64_t{1} << (bits - 1)), (std::int64_t{1} << (bits - 1)) - 1};
    return {0, (std::int64_t{1} << bits) - 1};
}

std::int64_t CheckedValue(const Variable& variable, std::string_view text, unsigned bits, bool isSigned) {
    const auto [least, most] = RangeOf(bits, isSigned);
    const std::optional<std::int64_t> value = SignedLiteral(text);
    const std::string range = std::to_string(least) + " to " + std::to_string(most);
    if (!value) Refuse("'" + std::string(text) + "' is not a number; " + variable.name + " takes " + range + ".");
    if (*value < least || *value > most)
        Refuse(std::string(text) + " is out of range for " + variable.name + " (" + TypeName(variable.type) +
               "), which takes " + range + ".");
    return *value;
}

void StoreBytes(const Variable& variable, std::uint32_t value, unsigned size) {
    for (unsigned i = 0; i < size; ++i) {
        std::uint8_t* byte = StoredByte(variable.storage, i);
        if (byte == nullptr) Refuse(variable.name + " has fewer bytes in registers than its type.");
    }
    for (unsigned i = 0; i < size; ++i) *StoredByte(variable.storage, i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string_view Identifier(std::string_view& path) {
    std::size_t end = 0;
    while (end < path.size() && (std::isalnum(static_cast<unsigned char>(path[end])) || path[end] == '_')) ++end;
    const std::string_view name = path.substr(0, end);
    path.remove_prefix(end);
    return name;
}

const Variable* PartNamed(const std::vector<Variable>& parts, std::string_view name) {
    for (const Variable& part : parts)
        if (part.name == name) return &part;
    return nullptr;
}


bool IsArray(const TypeChain& type) {
    return type.links.size() > 1 && type.links.front().kind == Kind::Array && type.links.front().count > 0;
}

// Element `index` of an array variable (IsArray).
Variable ElementOf(const Variable& array, unsigned index) {
    TypeChain element = array.type;
    element.links.erase(element.links.begin());
    element.size = array.type.size / array.type.links.front().count;
    return {"[" + std::to_string(index) + "]", element,
            PartStorage(array.storage, std::uint64_t{index} * element.size, element.size), array.note};
}

// The bytes of a struct by its layout: to its last member's end (members
// of a union all start at 0).
std::uint64_t StructSize(const debug_info::StructType& layout) {
    std::uint64_t size = 0;
    for (const debug_info::StructMember& member : layout.members)
        size = std::max<std::uint64_t>(size, member.offset + std::uint64_t{member.member.type.size});
    return size;
}

// The size of a type that has no size of its own in the debug file: what a
// pointer points at. Worked from the innermost link out; 0 where unknown.
unsigned SizeOf(const std::vector<TypeLink>& links, const debug_info::DebugInfo& info) {
    std::uint64_t size = 0;
    for (std::size_t i = links.size(); i-- > 0;) {
        switch (links[i].kind) {
        case Kind::Array:
            size = std::min<std::uint64_t>(size * links[i].count, 0x10000);
            break;
        case Kind::Char:
        case Kind::DataPointer:
        case Kind::IdataPointer:
        case Kind::PagedPointer:
            size = 1;
            break;
        case Kind::Short:
        case Kind::Int:
        case Kind::CodePointer:
        case Kind::XdataPointer:
            size = 2;
            break;
        case Kind::GenericPointer:
            size = 3;
            break;
        case Kind::Long:
        case Kind::Float:
            size = 4;
            break;
        case Kind::Struct: {
            const debug_info::StructType* layout = info.StructNamed(links[i].text);
            size = layout ? std::min<std::uint64_t>(StructSize(*layout), 0x10000) : 0;
            break;
        }
        default:
            size = 0;
            break;
        }
    }
    return static_cast<unsigned>(size);
}

// Where a pointer's value points. SDCC's generic pointer carries its space
// in the third byte: 0x00 xdata, 0x40 data and idata, 0x60 pdata, 0x80 code.
// A pdata address is in the page P2 selects, as MOVX @Ri reaches it.
std::optional<Storage> PointedAt(Kind kind, std::uint32_t value) {
    Storage storage;
    storage.kind = Storage::Kind::Memory;
    const auto paged = [&] { return static_cast<std::uint16_t>(machine.iram[0xA0] << 8 | (value & 0xFF)); };
    if (kind == Kind::GenericPointer) {
        switch (value >> 16) {
        case 0x00:
            kind = Kind::XdataPointer;
            break;
        case 0x40:
            kind = (value & 0xFF) < 0x80 ? Kind::DataPointer : Kind::IdataPointer;
            break;
        case 0x60:
            kind = Kind::PagedPointer;
            break;
        case 0x80:
            kind = Kind::CodePointer;
            break;
        default:
            return std::nullopt;
        }
    }
    switch (kind) {
    case Kind::XdataPointer:
        storage.space = 'F';
        storage.address = static_cast<std::uint16_t>(value);
        return storage;
    case Kind::CodePointer:
        storage.space = 'C';
        storage.address = static_cast<std::uint16_t>(value);
        return storage;
    case Kind::DataPointer:
        storage.space = 'E';
        storage.address = static_cast<std::uint16_t>(value & 0xFF);
        return storage;
    case Kind::IdataPointer:
        storage.space = 'G';
        storage.address = static_cast<std::uint16_t>(value & 0xFF);
        return storage;
    case Kind::PagedPointer:
        storage.space = 'F';
        storage.address = paged();
        return storage;
    default:
        return std::nullopt;
    }
}

bool IsPrintable(std::uint32_t code) { return code >= 0x20 && code < 0x7F; }

// 65 'A'; a char that prints no character is its number alone.
std::string CharText(std::uint32_t code, const std::string& number) {
    if (!IsPrintable(code)) return number;
    const char character = static_cast<char>(code);
    return number + " '" + (character == '\'' || character == '\\' ? "\\" : "") + character + "'";
}

// The chars from `storage` up to their NUL or `limit`, quoted, when there
// is at least one and all print: "ding dong"; cut short with "..." where
// `cut` says there are more.
std::optional<std::string> StringAt(const Storage& storage, unsigned limit, bool cut) {
    std::string text = "\"";
    for (unsigned i = 0; i < limit; ++i) {
        const std::uint8_t byte = *StoredByte(storage, i);
        if (byte == 0 && i > 0) return text + "\"";
        if (!IsPrintable(byte)) return std::nullopt;
        if (byte == '"' || byte == '\\') text += '\\';
        text += static_cast<char>(byte);
    }
    return text + (cut ? "\"..." : "\"");
}

bool IsChar(const std::vector<TypeLink>& links) { return links.size() == 1 && links.front().kind == Kind::Char; }

// A struct whose layout by name fits the variable's bytes.
bool HasMembers(const TypeChain& type, const debug_info::DebugInfo& info) {
    if (type.links.size() != 1 || type.links.front().kind != Kind::Struct) return false;
    const debug_info::StructType* layout = info.StructNamed(type.links.front().text);
    return layout != nullptr && StructSize(*layout) <= type.size;
}

std::string FormattedValue(const Variable& variable, const debug_info::DebugInfo& info, int depth);

// {197, -13, 0}
std::string ElementsText(const Variable& array, const debug_info::DebugInfo& info, int depth) {
    if (depth >= shownNesting) return "{...}";
    const unsigned count = array.type.links.front().count;
    const std::vector<TypeLink> element(array.type.links.begin() + 1, array.type.links.end());
    if (IsChar(element) && array.storage.kind == Storage::Kind::Memory)
        if (auto text = StringAt(array.storage, std::min(count, shownStringChars), count > shownStringChars))
            return *text;
    std::string text = "{";
    for (unsigned i = 0; i < std::min(count, shownElements); ++i) {
        if (text.size() > shownValueChars) return text + ", ...}";
        text.append(i == 0 ? "" : ", ").append(FormattedValue(ElementOf(array, i), info, depth + 1));
    }
    return text + (count > shownElements ? ", ...}" : "}");
}

// {x = 1, y = 2}
std::string MembersText(const Variable& whole, const debug_info::DebugInfo& info, int depth) {
    if (depth >= shownNesting) return "{...}";
    std::string text = "{";
    for (const Variable& member : PartsOf(whole, info)) {
        if (text.size() > shownValueChars) return text + ", ...}";
        text.append(text.size() == 1 ? "" : ", ").append(member.name + " = " + FormattedValue(member, info, depth + 1));
    }
    return text + "}";
}

// "xdata 0x0002 -> 300": the place, and what is there where `follow` says
// (a pointer inside an array or a struct shows its place alone, so that a
// list's links do not unroll).
std::string PointerText(const Variable& pointer, std::uint32_t value, unsigned digits,
                        const debug_info::DebugInfo& info, bool follow) {
    if (value == 0) return "NULL";
    const std::optional<Storage> target = PointedAt(pointer.type.links.front().kind, value);
    if (!target) return HexText(value, static_cast<int>(digits));
    const std::string place = StorageText(*target);
    TypeChain pointee = pointer.type;
    pointee.links.erase(pointee.links.begin());
    if (pointee.links.empty()) return place;
    const Kind kind = pointee.links.front().kind;
    if (kind == Kind::Function) {
        const std::optional<std::string> label = info.LabelAt(target->address);
        return label ? place + " <" + *label + ">" : place;
    }
    if (!follow || kind == Kind::Void) return place;
    if (IsChar(pointee.links))
        if (const auto text = StringAt(*target, shownStringChars, true)) return place + " -> " + *text;
    pointee.size = SizeOf(pointee.links, info);
    if (pointee.size == 0) return place;
    return place + " -> " + FormattedValue({"*" + pointer.name, pointee, *target, {}}, info, 1);
}

std::string FormattedValue(const Variable& variable, const debug_info::DebugInfo& info, int depth) {
    const TypeChain& type = variable.type;
    if (variable.storage.kind == Storage::Kind::Nowhere) return "?";
    if (variable.storage.kind == Storage::Kind::Bit)
        return (BitByte(static_cast<std::uint8_t>(variable.storage.address)) >> (variable.storage.address & 7)) & 1
                   ? "1"
                   : "0";
    if (IsArray(type)) return ElementsText(variable, info, depth);
    if (HasMembers(type, info)) return MembersText(variable, info, depth);
    const std::vector<std::uint8_t> bytes = BytesOf(variable, std::min(type.size, shownBytes));
    if (bytes.empty()) return type.size == 0 ? "" : "?";
    const auto bits = 8 * static_cast<unsigned>(bytes.size());
    if (IsInteger(type) && bytes.size() <= 4) {
        const std::string number = IntegerText(LittleEndian(bytes), bits, type.isSigned);
        return type.links.front().kind == Kind::Char ? CharText(LittleEndian(bytes), number) : number;
    }
    if (IsBitField(type) && bytes.size() <= 4) {
        const TypeLink& field = type.links.front();
        return IntegerText((LittleEndian(bytes) >> field.offset) & FieldMask(field.count), field.count, type.isSigned);
    }
    if (IsPointer(type) && bytes.size() <= 4)
        return PointerText(variable, LittleEndian(bytes), 2 * static_cast<unsigned>(bytes.size()), info, depth == 0);
    if (type.links.size() == 1 && type.links.front().kind == Kind::Float && bytes.size() == 4) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(std::bit_cast<float>(LittleEndian(bytes))));
        return text;
    }
    return BytesText(bytes, type.size);
}

}  // namespace

std::string TypeName(const TypeChain& type) {
    if (type.links.empty()) return "?";
    std::string text = BaseTypeName(type.links.back(), type.isSigned);
    for (std::size_t i = type.links.size() - 1; i-- > 0;) {
        const TypeLink& link = type.links[i];
        if (link.kind == Kind::Array) {
            text += " [" + std::to_string(link.count) + "]";
        } else if (link.kind == Kind::Function) {
            text += " ()";
        } else if (IsPointer(TypeChain{0, {link}, false, {}})) {
            text = std::string(PointerQualifier(link.kind)) + text + " *";
        }
    }
    return text;
}

std::string StorageText(const Storage& storage) {
    switch (storage.kind) {
    case Storage::Kind::Memory: {
        const int digits =
            storage.space == 'A' || storage.space == 'F' || storage.space == 'C' || storage.space == 'D' ? 4 : 2;
        return std::string(debug_info::SpaceName(storage.space)) + " " + HexText(storage.address, digits);
    }
    case Storage::Kind::Bit:
        return "bit " + HexText(storage.address, 2);
    case Storage::Kind::Registers: {
        std::string text;
        for (const std::string& name : storage.registerNames) text.append(text.empty() ? "" : " ").append(name);
        return text;
    }
    case Storage::Kind::Nowhere:
        break;
    }
    return "nowhere";
}

std::string ValueText(const Variable& variable, const debug_info::DebugInfo& info) {
    return FormattedValue(variable, info, 0);
}

std::vector<Variable> PartsOf(const Variable& variable, const debug_info::DebugInfo& info) {
    std::vector<Variable> parts;
    const TypeChain& type = variable.type;
    if (type.links.empty()) return parts;
    const TypeLink& outer = type.links.front();
    if (outer.kind == Kind::Array && outer.count > 0 && type.links.size() > 1) {
        for (unsigned i = 0; i < std::min(outer.count, maxParts); ++i) parts.push_back(ElementOf(variable, i));
    } else if (outer.kind == Kind::Struct && type.links.size() == 1) {
        if (const debug_info::StructType* layout = info.StructNamed(outer.text)) {
            for (const debug_info::StructMember& member : layout->members) {
                // The layout by name may be another module's struct of that
                // name, whose members need not lie inside this variable.
                const std::uint64_t size = member.member.type.size;
                const bool inside = member.offset + size <= type.size;
                parts.push_back({member.member.key.name, member.member.type,
                                 inside ? PartStorage(variable.storage, member.offset, size) : Storage{},
                                 variable.note});
            }
        }
    }
    return parts;
}

void WriteValue(const Variable& variable, std::string_view text) {
    const TypeChain& type = variable.type;
    switch (variable.storage.kind) {
    case Storage::Kind::Nowhere:
        Refuse(variable.name + " has no place in memory here, so it cannot be set.");
    case Storage::Kind::Bit: {
        const std::int64_t value = CheckedValue(variable, text, 1, false);
        std::uint8_t& byte = BitByte(static_cast<std::uint8_t>(variable.storage.address));
        const auto mask = static_cast<std::uint8_t>(1u << (variable.storage.address & 7));
        byte = value ? byte | mask : byte & ~mask;
        return;
    }
    default:
        break;
    }
    if (IsBitField(type) && type.size >= 1 && type.size <= 4) {
        const TypeLink& field = type.links.front();
        const std::int64_t value = CheckedValue(variable, text, field.count, type.isSigned);
        const std::uint32_t whole = LittleEndian(BytesOf(variable, type.size));
        const std::uint32_t mask = FieldMask(field.count) << field.offset;
        const std::uint32_t updated = (whole & ~mask) | ((static_cast<std::uint32_t>(value) << field.offset) & mask);
        StoreBytes(variable, updated, type.size);
        return;
    }
    if ((IsInteger(type) || IsPointer(type)) && type.size >= 1 && type.size <= 4) {
        const std::int64_t value = CheckedValue(variable, text, 8 * type.size, IsInteger(type) && type.isSigned);
        StoreBytes(variable, static_cast<std::uint32_t>(value), type.size);
        return;
    }
    Refuse(variable.name + " is " + TypeName(type) +
           "; only integers, pointers and bits can be set, so set its parts.");
}

Variable VariableOf(const Symbol& symbol, int registerBank, std::optional<std::uint8_t> framePointer) {
    Variable variable{symbol.key.name, symbol.type, {}, {}};
    Storage& storage = variable.storage;
    if (symbol.space == 'R') {
        storage = RegisterStorage(symbol.registers, registerBank);
        variable.note = storage.kind == Storage::Kind::Registers ? "in " + StorageText(storage) + "; may be stale"
                                                                 : "optimised out here";
    } else if (symbol.onStack) {
        if (framePointer) {
            storage.kind = Storage::Kind::Memory;
            storage.space = 'B';
            // In 8 bits, as the 8051 adds to its stack addresses.
            storage.address = static_cast<std::uint8_t>(*framePointer + static_cast<unsigned>(symbol.stackOffset));
        } else {
            variable.note = "on the stack of a frame whose base is not known yet";
        }
    } else if (symbol.address) {
        const bool isBit = symbol.space == 'H' || symbol.space == 'J';
        storage.kind = isBit ? Storage::Kind::Bit : Storage::Kind::Memory;
        storage.space = symbol.space;
        storage.address = *symbol.address;
    }
    if (symbol.linkerOnly) variable.note = "type unknown: only its address is in the debug file";
    return variable;
}

std::vector<Variable> LocalsOf(const debug_info::DebugInfo& info, const StackFrame& frame) {
    std::vector<Variable> locals;
    if (frame.function == nullptr) return locals;
    const std::string scope = frame.function->symbol.module + "." + frame.function->Name();
    for (const Symbol& symbol : info.symbols) {
        if (symbol.key.scope != debug_info::Scope::Local || symbol.key.scopeName != scope) continue;
        locals.push_back(VariableOf(symbol, frame.function->registerBank, frame.framePointer));
    }
    return locals;
}

std::vector<Variable> GlobalsOf(const debug_info::DebugInfo& info) {
    std::vector<Variable> globals;
    for (const Symbol* symbol : info.Globals()) globals.push_back(VariableOf(*symbol));
    return globals;
}

Variable FindVariable(const debug_info::DebugInfo& info, const StackFrame* frame, std::string_view path) {
    std::string_view rest = path;
    const std::string_view name = Identifier(rest);
    if (name.empty()) Refuse("'" + std::string(path) + "' is not a variable name.");
    std::vector<Variable> candidates = frame ? LocalsOf(info, *frame) : std::vector<Variable>{};
    const Variable* found = PartNamed(candidates, name);
    if (found == nullptr) {
        candidates = GlobalsOf(info);
        found = PartNamed(candidates, name);
    }
    if (found == nullptr) Refuse("There is no variable " + std::string(name) + " here.");
    Variable variable = *found;
    while (!rest.empty()) {
        std::string part;
        if (rest.starts_with('.')) {
            rest.remove_prefix(1);
            part = Identifier(rest);
        } else if (rest.starts_with('[')) {
            const std::size_t close = rest.find(']');
            if (close == std::string_view::npos) Refuse("'" + std::string(path) + "' has no closing ].");
            const std::optional<std::uint64_t> index = ParseCLiteral(rest.substr(1, close - 1));
            if (!index) Refuse("'" + std::string(rest.substr(1, close - 1)) + "' is not an index.");
            part = "[" + std::to_string(*index) + "]";
            rest.remove_prefix(close + 1);
        } else {
            Refuse("'" + std::string(path) + "' is not a variable name.");
        }
        const std::vector<Variable> parts = PartsOf(variable, info);
        const Variable* next = PartNamed(parts, part);
        if (next == nullptr) Refuse(variable.name + " (" + TypeName(variable.type) + ") has no part " + part + ".");
        const std::string prefix = variable.name;
        variable = *next;
        variable.name = prefix + (part.starts_with('[') ? part : "." + part);
    }
    return variable;
}

VariableView ViewOf(const Symbol& symbol, const debug_info::DebugInfo& info) {
    const Variable variable = VariableOf(symbol);
    return {symbol.key.name,       TypeName(symbol.type), std::string(debug_info::SpaceName(symbol.space)),
            symbol.address,        symbol.type.size,      ValueText(variable, info)};
}

std::vector<VariableView> GlobalVariables(const debug_info::DebugInfo& info) {
    std::vector<VariableView> views;
    for (const Symbol* symbol : info.Globals()) views.push_back(ViewOf(*symbol, info));
    return views;
}

}  // namespace vardek
