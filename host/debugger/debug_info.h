// What SDCC's debug file (`.cdb`, written by `sdcc --debug` beside the
// `.ihx`) says about a program: its modules, functions with their address
// ranges, symbols with their memory spaces, addresses and C types, structs,
// and which code address each C source line starts at.
//
// The file is text, one record a line, its type in the first character:
//   M:one                                       module
//   F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0      function: ...,interrupt,number,bank
//   S:G$counter$0_0$0({1}SC:U),E,0,0            symbol: type, space, on stack, offset
//   S:Lone.main$j$1_0$4({1}SC:U),R,0,0,[r7]     a local held in a register
//   T:Fone$s[({0}S:S$a$0_0$0({1}SC:U),Z,0,0)...] struct: members at offsets
//   L:G$counter$0_0$0:8                         linker: the symbol's address
//   L:XG$main$0$0:96                            linker: the function's last instruction
//   L:C$one.c$10$2_0$5:6D                       linker: C line 10 starts at 0x6D
//   L:A$one$404:0                               linker: assembler line (not kept)
//   L:Lone.main$k$1_0$4:A                       linker: a local's address, at times
//                                               with no S record
// Addresses are hexadecimal. Names are scoped G (global), F<module> (file)
// or L<module>.<function> (local), then name, level and block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/debugger/debug_error.h"

namespace vardek {

namespace debug_info {

// The largest debug file read: a full 64 KiB program's is a few MiB.
inline constexpr std::size_t maxFileBytes = 32u << 20;
inline constexpr std::size_t maxLineBytes = 64u << 10;

// One sentence naming the file and saying why it cannot be used.
class DebugFileError : public DebugError {
public:
    using DebugError::DebugError;
};

enum class Scope { Global, File, Local, Member };  // Member: of a struct

// One link of a C type as SDCC writes it, outermost first: "DG,SC" is a
// generic pointer to char.
struct TypeLink {
    enum class Kind {
        Array,           // DA<n>
        Function,        // DF
        GenericPointer,  // DG
        CodePointer,     // DC
        XdataPointer,    // DX
        DataPointer,     // DD
        PagedPointer,    // DP
        IdataPointer,    // DI
        Long,            // SL
        Int,             // SI
        Char,            // SC
        Short,           // SS
        Void,            // SV
        Float,           // SF
        Struct,          // ST<name>
        Sbit,            // SX
        BitField,        // SB<offset>$<width>
        Unknown,         // anything else, kept as written
    };
    Kind kind = Kind::Unknown;
    unsigned count = 0;   // array elements; bit-field width
    unsigned offset = 0;  // bit-field offset
    std::string text;     // the code as written; the struct's name for Struct
};

struct TypeChain {
    unsigned size = 0;  // bytes
    std::vector<TypeLink> links;
    bool isSigned = false;
    std::string text;  // as written, without the parentheses

    bool IsFunction() const { return !links.empty() && links.front().kind == TypeLink::Kind::Function; }
};

// SDCC's address space letters.
enum class Space : char {
    ExternalStack = 'A',
    InternalStack = 'B',
    Code = 'C',
    CodeStatic = 'D',
    InternalRamLow = 'E',  // direct, 0x00-0x7F
    ExternalRam = 'F',
    InternalRam = 'G',  // indirect
    BitAddressable = 'H',
    Sfr = 'I',
    Sbit = 'J',
    Register = 'R',
    Undefined = 'Z',
};
std::string_view SpaceName(char space);  // "data", "xdata", "code", "bit", "sfr", "reg" ...

struct SymbolKey {
    Scope scope = Scope::Global;
    std::string scopeName;  // module for File; "module.function" for Local
    std::string name;
    std::string level;  // "1_0"
    std::string block;  // "4"
};

struct Symbol {
    SymbolKey key;
    std::string module;  // the module whose records hold it
    TypeChain type;
    char space = 'Z';
    bool onStack = false;
    int stackOffset = 0;
    std::vector<std::string> registers;    // for space R, lower case as written: "r7"
    std::optional<std::uint16_t> address;  // from the linker record, when there is one
    // Made from a local's linker record that has no symbol record (SDCC
    // 4.2 writes some so): one byte of unknown type at its address.
    bool linkerOnly = false;
};

struct Function {
    Symbol symbol;
    bool isInterrupt = false;
    int interruptNumber = 0;
    int registerBank = 0;
    std::optional<std::uint16_t> start;  // its first instruction
    std::optional<std::uint16_t> end;    // its last instruction (the return)

    const std::string& Name() const { return symbol.key.name; }
    bool Contains(std::uint16_t address) const { return start && end && *start <= address && address <= *end; }
};

struct StructMember {
    unsigned offset = 0;
    Symbol member;
};

struct StructType {
    std::string scopeName;  // the module that defines it
    std::string name;
    std::vector<StructMember> members;
};

struct LineRecord {
    std::string file;  // as SDCC was given it: "one.c"
    unsigned line = 0;
    std::uint16_t address = 0;
};

struct SourceLocation {
    std::string file;
    unsigned line = 0;
    // The lowest line whose code starts at the same address, where several
    // do ("return x;" and the closing brace); else `line`.
    unsigned firstLine = 0;
};

// "frames.c:16", or "frames.c:18-19" for lines whose code starts together.
std::string LineText(const SourceLocation& location);

// Where a source line's code is: the line with code at or after the one
// asked for, and every address that line's records give (a for loop's line
// has its start and its step, say).
struct ResolvedLine {
    std::string file;
    unsigned line = 0;
    std::vector<std::uint16_t> addresses;  // ascending
};

class DebugInfo {
public:
    std::vector<std::string> modules;
    std::vector<Function> functions;
    std::vector<Symbol> symbols;
    std::vector<StructType> structs;
    std::vector<LineRecord> lines;  // ascending by address after Finish()

    // Sorts the line records and ties linker addresses to their records.
    // The reader calls it; tests that build a DebugInfo by hand do too.
    void Finish();

    const Function* FunctionAt(std::uint16_t address) const;
    const Function* FunctionNamed(std::string_view name) const;
    // The C line whose code pc is in: the last line record at or before pc
    // inside pc's function (the higher line where several start at one
    // address: SDCC puts a function's opening line at its first statement's
    // address). None outside every function.
    std::optional<SourceLocation> LineAt(std::uint16_t pc) const;
    // True when some line's code starts exactly here.
    bool IsLineStart(std::uint16_t address) const;
    // `file` matches a record's file name exactly or by its last component.
    // FileLines resolves many lines of one file faster.
    std::optional<ResolvedLine> ResolveLine(std::string_view file, unsigned line) const;
    // The function starting at `address`, for labels in the disassembly.
    std::optional<std::string> LabelAt(std::uint16_t address) const;
    // Global and file-scope variables (no functions, SFRs or SFR bits),
    // each once, in the order of the file.
    std::vector<const Symbol*> Globals() const;
    const StructType* StructNamed(std::string_view name) const;
};

// The line records of one source file by line, to resolve many of its lines
// (a whole file's breakpoints) without a pass over every record for each.
// It points into the DebugInfo, which must outlive it unchanged.
class FileLines {
public:
    FileLines(const DebugInfo& info, std::string_view file);
    // What DebugInfo::ResolveLine says for this file.
    std::optional<ResolvedLine> Resolve(unsigned line) const;

private:
    std::vector<const LineRecord*> byLine_;  // in address order within a line
};

// Parses a debug file's text; lines end at LF, CR LF or CR. Records of a
// type it does not know are skipped; a malformed record of a known type
// (a bit-field outside 32 bits among them), a variable whose struct's
// members lie outside its bytes, or text that holds no records at all,
// throws DebugFileError naming `name`.
DebugInfo ParseDebugFile(std::string_view text, const std::filesystem::path& name);

// Reads and parses the file (a regular file of at most maxFileBytes).
DebugInfo ReadDebugFile(const std::filesystem::path& path);

// Where SDCC writes the debug file of an image: beside it, the same name
// with the extension .cdb (doorbell.ihx, or the raw doorbell.bin made from
// it, -> doorbell.cdb).
std::filesystem::path DebugFilePathFor(const std::filesystem::path& image);

}  // namespace debug_info

}  // namespace vardek
