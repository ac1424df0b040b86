#include "host/app/command_line.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace vardek {

const char* const usageText =
    "Usage: vardek [IMAGE]\n"
    "       vardek --render OUT.wav --seconds S [--press START:END]... [--tones TONES.txt]\n"
    "              [IMAGE]\n"
    "       vardek --console [IMAGE]\n"
    "       vardek --dap [--window [IMAGE]]\n"
    "Each form also takes the machine options below.\n"
    "\n"
    "Runs 8051 doorbell firmware in real time: the speaker pin P1.2 plays as sound,\n"
    "the window shows TL0, TH0, TCON and P1, and any key held pulls the bell button\n"
    "P1.7 low.\n"
    "\n"
    "IMAGE is Intel HEX when its name ends in .ihx or .hex, else a raw image of\n"
    "program memory from address 0. Without it vardek runs ~/i8051/C51/HEX/I892051.TSK,\n"
    "or its built-in doorbell when that file does not exist.\n"
    "\n"
    "Options:\n"
    "  --render OUT.wav     render the sound to a WAV file (8-bit mono 44,100 Hz)\n"
    "                       instead of opening the window\n"
    "  --seconds S          how long to render, in seconds\n"
    "  --press START:END    hold the bell button from START to END seconds;\n"
    "                       may be given more than once\n"
    "  --tones TONES.txt    also write the tones heard, one a line:\n"
    "                       START_S DURATION_S FREQ_HZ NOTE\n"
    "  --console            debug the firmware from commands on standard input,\n"
    "                       one a line, answered on standard output; no window,\n"
    "                       no sound\n"
    "  --dap                serve the Debug Adapter Protocol on standard input and\n"
    "                       output for an editor; the launch request names the\n"
    "                       image (\"program\")\n"
    "  --window             with --dap: also open the window, with its sound, on\n"
    "                       IMAGE until the launch request names another; the\n"
    "                       editor's requests drive the window's debugger, and\n"
    "                       the window closes when the editor disconnects\n"
    "\n"
    "Machine options:\n"
    "  --model designed     the designed machine (the default): one step per\n"
    "                       instruction, 970,200 a second, timers count steps,\n"
    "                       no interrupts\n"
    "  --model at89c2051    the AT89C2051 itself: machine cycles of 12 crystal\n"
    "                       periods, timers count machine cycles, interrupts,\n"
    "                       128 bytes of RAM, 2 KiB of program memory\n"
    "  --crystal HZ         the AT89C2051's crystal, 1000 to 24000000 Hz\n"
    "                       (default 12000000)\n"
    "  --button PIN         the pin the bell button pulls low: p1.7 (the default)\n"
    "                       or p3.2 (INT0)\n"
    "\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Console commands (numbers as C literals: 31, 0x1f):\n"
    "  step [N]             run N instructions (1)\n"
    "  next                 step over: an LCALL or ACALL runs until it returns\n"
    "  finish               step out: run until a RET or RETI leaves the function\n"
    "  run [N]              run until a breakpoint or watch, or N instructions\n"
    "  break ADDR           stop before the instruction at ADDR\n"
    "  break FILE.c:LINE    stop before the code of a C line (needs the SDCC\n"
    "                       debug file, IMAGE's name with .cdb, from --debug)\n"
    "  watch ADDR           stop after an instruction that writes the internal\n"
    "                       RAM or SFR byte at ADDR (0x00-0xff): watch 0x90 is P1\n"
    "  delete N             remove breakpoint or watch N\n"
    "  info break           list the breakpoints and watches\n"
    "  regs                 the registers, one a line, and the steps and machine\n"
    "                       cycles since reset\n"
    "  bt                   the call stack: each frame's pc, function and C line\n"
    "  frame N              choose frame N of bt for the commands below\n"
    "  info locals          the chosen frame's C locals: value, type and place\n"
    "  print NAME           a local, else a global: NAME, NAME.member, NAME[2]\n"
    "  set var NAME VALUE   write an integer, pointer or bit variable\n"
    "  dis [ADDR] [COUNT]   disassemble COUNT (10) instructions from ADDR (pc)\n"
    "  dump SPACE ADDR [LEN]  LEN (64) bytes in hex and ASCII; SPACE is iram\n"
    "                       (0x00-0x7f), sfr (0x80-0xff), xram or code\n"
    "  set SPACE ADDR BYTE...  write bytes from ADDR\n"
    "  set pc ADDR          continue at ADDR\n"
    "  press, release       hold or let go of the bell button (P1.7, or P3.2)\n"
    "  reset                restart from the reset values with the image afresh\n"
    "  load IMAGE           load another image (and its debug file)\n"
    "  quit                 exit; so does the end of the input\n"
    "A bad command prints one line starting 'error:' and the console goes on.\n"
    "Ctrl+C pauses a run.\n";

namespace {

[[noreturn]] void Fail(const std::string& problem) { throw CommandLineError(problem); }

std::optional<double> ParseNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

double ParseSeconds(const std::string& text) {
    const auto seconds = ParseNumber(text);
    if (!seconds || *seconds <= 0 || *seconds > maxRenderSeconds) {
        Fail("--seconds needs a number of seconds above 0 and at most 86400, not '" + text + "'.");
    }
    return *seconds;
}

ButtonPress ParsePress(const std::string& text) {
    const std::size_t colon = text.find(':');
    const auto start = ParseNumber(std::string_view(text).substr(0, colon));
    const auto end = colon == std::string::npos ? std::nullopt : ParseNumber(std::string_view(text).substr(colon + 1));
    if (!start || !end) Fail("--press needs START:END in seconds, such as 1.5:3, not '" + text + "'.");
    if (*start < 0 || *end <= *start || *end > maxRenderSeconds) {
        Fail("--press needs 0 <= START < END <= 86400, not '" + text + "'.");
    }
    return {*start, *end};
}

MachineModel ParseModel(const std::string& text) {
    if (text == "designed") return MachineModel::Designed;
    if (text == "at89c2051") return MachineModel::At89c2051;
    Fail("--model needs designed or at89c2051, not '" + text + "'.");
}

// Digits only, range-checked before the number is kept.
std::uint32_t ParseCrystal(const std::string& text) {
    std::uint64_t hz = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hz);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || hz < minCrystalHz ||
        hz > maxCrystalHz) {
        Fail("--crystal needs a frequency in Hz from 1000 to 24000000, not '" + text + "'.");
    }
    return static_cast<std::uint32_t>(hz);
}

BellPin ParseButton(const std::string& text) {
    if (text == "p1.7") return BellPin::P1_7;
    if (text == "p3.2") return BellPin::P3_2;
    Fail("--button needs p1.7 or p3.2, not '" + text + "'.");
}

// Walks the arguments, handing out options with their values.
class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}
    bool AtEnd() const { return next_ >= args_.size(); }
    const std::string& Take() { return args_[next_++]; }
    std::string ValueOf(const std::string& option, std::optional<std::string> inlineValue) {
        if (inlineValue) return *inlineValue;
        if (AtEnd()) Fail(option + " needs a value.");
        return Take();
    }

private:
    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
};

CommandLine OnlyAction(CommandLine::Action action) {
    CommandLine line;
    line.action = action;
    return line;
}

void AddImage(CommandLine& line, const std::string& argument) {
    if (line.image) Fail("Only one IMAGE may be given, but there is also '" + argument + "'.");
    line.image = argument;
}

void CheckCombination(const CommandLine& line, bool sawSeconds, bool sawPress, bool sawCrystal) {
    if (line.adapterWindow && line.action != CommandLine::Action::DebugAdapter) Fail("--window only goes with --dap.");
    if (line.action == CommandLine::Action::DebugAdapter && line.image && !line.adapterWindow)
        Fail("--dap takes an IMAGE only with --window: the editor's launch request names it.");
    if (line.action == CommandLine::Action::Render && !sawSeconds) Fail("--render needs --seconds S.");
    if (line.action != CommandLine::Action::Render && (sawSeconds || sawPress || line.tonesOutput)) {
        Fail(std::string(sawSeconds ? "--seconds" : sawPress ? "--press" : "--tones") + " only goes with --render.");
    }
    const auto normal = [](const std::filesystem::path& file) {
        return std::filesystem::absolute(file).lexically_normal();
    };
    if (line.tonesOutput && normal(*line.tonesOutput) == normal(line.renderOutput)) {
        Fail("--tones needs a file other than the WAV file.");
    }
    if (sawCrystal && line.machine.model != MachineModel::At89c2051) {
        Fail("--crystal only goes with --model at89c2051.");
    }
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    bool sawSeconds = false;
    bool sawPress = false;
    bool sawCrystal = false;
    bool optionsEnded = false;
    ArgumentReader reader(args);
    while (!reader.AtEnd()) {
        const std::string& argument = reader.Take();
        if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
            AddImage(line, argument);
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string option = argument.substr(0, equals);
        const std::optional<std::string> inlineValue =
            equals == std::string::npos ? std::nullopt : std::optional(argument.substr(equals + 1));
        if (option == "--") {
            optionsEnded = true;
        } else if (option == "--help" || option == "-h") {
            return OnlyAction(CommandLine::Action::ShowHelp);
        } else if (option == "--version") {
            return OnlyAction(CommandLine::Action::ShowVersion);
        } else if (option == "--console") {
            if (inlineValue) Fail("--console takes no value.");
            if (line.action == CommandLine::Action::Render) Fail("--console and --render do not go together.");
            if (line.action == CommandLine::Action::DebugAdapter) Fail("--console and --dap do not go together.");
            line.action = CommandLine::Action::Console;
        } else if (option == "--dap") {
            if (inlineValue) Fail("--dap takes no value.");
            if (line.action == CommandLine::Action::Render) Fail("--dap and --render do not go together.");
            if (line.action == CommandLine::Action::Console) Fail("--console and --dap do not go together.");
            line.action = CommandLine::Action::DebugAdapter;
        } else if (option == "--window") {
            if (inlineValue) Fail("--window takes no value.");
            line.adapterWindow = true;
        } else if (option == "--render") {
            if (line.action == CommandLine::Action::Console) Fail("--console and --render do not go together.");
            if (line.action == CommandLine::Action::DebugAdapter) Fail("--dap and --render do not go together.");
            if (line.action == CommandLine::Action::Render) Fail("--render may be given only once.");
            line.action = CommandLine::Action::Render;
            line.renderOutput = reader.ValueOf(option, inlineValue);
            if (line.renderOutput.empty()) Fail("--render needs the name of a WAV file.");
        } else if (option == "--seconds") {
            line.render.seconds = ParseSeconds(reader.ValueOf(option, inlineValue));
            sawSeconds = true;
        } else if (option == "--tones") {
            if (line.tonesOutput) Fail("--tones may be given only once.");
            line.tonesOutput = reader.ValueOf(option, inlineValue);
            if (line.tonesOutput->empty()) Fail("--tones needs the name of a text file.");
        } else if (option == "--press") {
            line.render.presses.push_back(ParsePress(reader.ValueOf(option, inlineValue)));
            sawPress = true;
        } else if (option == "--model") {
            line.machine.model = ParseModel(reader.ValueOf(option, inlineValue));
        } else if (option == "--crystal") {
            line.machine.crystalHz = ParseCrystal(reader.ValueOf(option, inlineValue));
            sawCrystal = true;
        } else if (option == "--button") {
            line.machine.button = ParseButton(reader.ValueOf(option, inlineValue));
        } else {
            Fail("Unknown option '" + argument + "'.");
        }
    }
    CheckCombination(line, sawSeconds, sawPress, sawCrystal);
    return line;
}

}  // namespace vardek
