#include "host/app/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <string_view>

#include "host/files/replacing_file.h"
#include "host/text/decimal_text.h"

namespace vardek {

const char* const usageText =
    "Usage: vardek [--serial-pty] [IMAGE]\n"
    "       vardek --render OUT.wav --seconds S [--press START:END]... [--tones TONES.txt]\n"
    "              [--serial-in FILE] [--serial-out FILE] [--vcd FILE] [--power]\n"
    "              [--coverage FILE.info] [--profile FILE]\n"
    "              [--battery MAH --rings-per-day N] [IMAGE]\n"
    "       vardek --console [--serial-pty] [--script FILE [--junit REPORT.xml]] [IMAGE]\n"
    "       vardek --dap [--window [--serial-pty] [IMAGE]]\n"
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
    "  --coverage FILE.info also write which C lines and functions ran, as an\n"
    "                       lcov tracefile, from the SDCC debug file (.cdb)\n"
    "                       beside IMAGE\n"
    "  --profile FILE       also write the machine cycles (steps on the designed\n"
    "                       machine) spent in each C function, self and with\n"
    "                       callees, and its calls: a flat profile in gprof's\n"
    "                       columns, from the debug file beside IMAGE; then\n"
    "                       the same for each C line, with the times it ran\n"
    "  --serial-in FILE     with --model at89c2051: feed FILE's bytes (at most\n"
    "                       1 MiB) to RXD from 0 s at the firmware's rate\n"
    "  --serial-out FILE    with --model at89c2051: write the bytes the firmware\n"
    "                       sent, each line after the time its first byte\n"
    "                       started: 0.125300 ding\n"
    "  --vcd FILE           also write what every pin of P1 and P3 did as a Value\n"
    "                       Change Dump (1 ns timescale) for GTKWave or sigrok\n"
    "  --serial-pty         with --model at89c2051, in the window or the console:\n"
    "                       open a pseudo-terminal, print its name (/dev/pts/N)\n"
    "                       on standard error and join it to the serial port in\n"
    "                       real time, for a terminal program at any rate\n"
    "  --power              with --model at89c2051: print the time the part spent\n"
    "                       running, in idle and in power-down, the charge it\n"
    "                       drew and its average current\n"
    "  --battery MAH        with --model at89c2051: ring the bell once, --press\n"
    "                       1:1.2 unless one --press is given, measure the\n"
    "                       charge from the press until the firmware is\n"
    "                       back at rest (a second with the button up, the\n"
    "                       speaker still and the current steady) and the\n"
    "                       current at rest, and print how many days a battery\n"
    "                       of MAH mAh lasts\n"
    "  --rings-per-day N    with --battery: the rings a day, 0 to 100000\n"
    "  --console            debug the firmware from commands on standard input,\n"
    "                       one a line, answered on standard output; no window,\n"
    "                       no sound\n"
    "  --script FILE        with --console: run FILE's commands, then exit; the\n"
    "                       exit status is 1 when an expect or a command failed\n"
    "  --junit REPORT.xml   with --script: also write a JUnit report, one test\n"
    "                       case per '# test: NAME' section of the script\n"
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
    "                       or p3.2 (INT0); or rst, with --model at89c2051: the\n"
    "                       button holds the reset pin, and its release starts\n"
    "                       the firmware again with the RAM kept\n"
    "  --power-on-ram FILL  with --model at89c2051: what the RAM holds at each\n"
    "                       power-on (start-up, load, launch): zero (the\n"
    "                       default), random (a seed picked and shown) or\n"
    "                       random:SEED (0 to 18446744073709551615) to repeat it\n"
    "  --stimulus FILE      with --model at89c2051: drive the pins from outside\n"
    "                       as FILE says, from each power-on; one event a line,\n"
    "                       TIME in seconds, '#' comments:\n"
    "                         TIME pin PIN 0|1|free     TIME analog p1.0|p1.1 VOLTS\n"
    "                         TIME press                TIME release\n"
    "                         TIME serial \"text\\r\\n\"    TIME clock PIN HZ\n"
    "                       (a clock is a square wave until the pin's next event)\n"
    "  --supply-current active=MA,idle=MA,power-down=UA\n"
    "                       the AT89C2051's supply current in each state, for\n"
    "                       the window and --power and --battery, taken as given\n"
    "                       at any crystal; any of the three, the rest from the\n"
    "                       data sheet at 3 V: 5.5 mA running and 1 mA in idle\n"
    "                       at 12 MHz, scaled with the crystal, and 20 \u00b5A in\n"
    "                       power-down\n"
    "\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Console commands (numbers as C literals: 31, 0x1f):\n"
    "  step [N]             run N instructions (1)\n"
    "  next                 step over: an LCALL or ACALL runs until it returns\n"
    "  finish               step out: run until a RET or RETI leaves the function\n"
    "  run [N]              run until a breakpoint or watch, or N instructions;\n"
    "                       in real time with --serial-pty\n"
    "  break ADDR           stop before the instruction at ADDR\n"
    "  break FILE.c:LINE    stop before the code of a C line (needs the SDCC\n"
    "                       debug file, IMAGE's name with .cdb, from --debug)\n"
    "  watch ADDR           stop after an instruction that writes the internal\n"
    "                       RAM or SFR byte at ADDR (0x00-0xff): watch 0x90 is P1\n"
    "  watch stack [off]    stop when SP passes the top of RAM (0x7f on the\n"
    "                       AT89C2051) or a push lands on a global variable\n"
    "  delete N             remove breakpoint or watch N\n"
    "  info break           list the breakpoints and watches\n"
    "  info stack           the deepest SP since reset and the room left\n"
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
    "  pin NAME 0|1|free    with --model at89c2051: drive a pin from outside, or\n"
    "                       let it go (p1.0-p1.7, p3.0-p3.5, p3.7, or rxd, txd,\n"
    "                       int0, int1, t0, t1, ain0, ain1); the firmware reads\n"
    "                       its latch AND the drive\n"
    "  analog PIN VOLTS     put 0.00-5.00 V on p1.0 (AIN0) or p1.1 (AIN1), the\n"
    "                       comparator's inputs; P3.6 reads AIN0 > AIN1\n"
    "  pins                 each pin's function, latch, drive and level read\n"
    "  reset                restart from the reset values with the image afresh\n"
    "  load IMAGE           load another image (and its debug file)\n"
    "  serial               the AT89C2051's serial port: its rate and frame, then\n"
    "                       the bytes the firmware sent since the last serial\n"
    "                       (unprintable ones as \\xNN) and their count\n"
    "  send TEXT            queue TEXT, with C escapes (\\n, \\x41), for RXD\n"
    "  send BYTE...         queue bytes for RXD: send 0x41 10\n"
    "  run-for SECONDS      run SECONDS of emulated time (970,200 steps a second\n"
    "                       on the designed machine), stopping at a breakpoint\n"
    "  expect NAME VALUE    check a register or SFR (pc, a, p1), or a C variable\n"
    "  expect SPACE ADDR BYTE  check a byte of iram, sfr, xram or code\n"
    "  expect line FILE.c:N check that pc is in that C line's code\n"
    "  expect tone FREQ [S] check the tone P1.2 plays now (after run-for), within\n"
    "                       0.5 %, sounding for at least S seconds; expect tone none\n"
    "  expect serial TEXT   check that the firmware sent TEXT since the last\n"
    "                       expect serial that held\n"
    "  vcd start FILE       write what every pin of P1 and P3 does from now on as a\n"
    "                       Value Change Dump; vcd stop completes FILE (a dump\n"
    "                       not stopped is not written)\n"
    "  coverage FILE.info   write which C lines and functions ran since IMAGE was\n"
    "                       loaded, as an lcov tracefile\n"
    "  profile FILE         write the flat profile of the time since IMAGE was\n"
    "                       loaded, as --profile does\n"
    "  quit                 exit; so does the end of the input\n"
    "A bad command prints one line starting 'error:' and the console goes on; an\n"
    "expect that does not hold prints 'FAIL line N: ...' and the exit status is 1.\n"
    "Ctrl+C pauses a run.\n";

namespace {

[[noreturn]] void Fail(const std::string& problem) { throw CommandLineError(problem); }


double ParseSeconds(const std::string& text) {
    const auto seconds = ParseDecimal(text);
    if (!seconds || *seconds <= 0 || *seconds > maxRenderSeconds) {
        Fail("--seconds needs a number of seconds above 0 and at most 86400, not '" + text + "'.");
    }
    return *seconds;
}

ButtonPress ParsePress(const std::string& text) {
    const std::size_t colon = text.find(':');
    const auto start = ParseDecimal(std::string_view(text).substr(0, colon));
    const auto end = colon == std::string::npos ? std::nullopt : ParseDecimal(std::string_view(text).substr(colon + 1));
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
    if (text == "rst") return BellPin::Rst;
    Fail("--button needs p1.7, p3.2 or rst, not '" + text + "'.");
}

// zero, random (a seed picked for the run) or random:SEED, the seed's
// digits range-checked before they are converted.
PowerOnFill ParsePowerOnRam(const std::string& text, bool& pickSeed) {
    pickSeed = false;
    if (text == "zero") return {};
    if (text == "random") {
        pickSeed = true;
        return {PowerOnRam::Random, 0};
    }
    const std::string_view seedText = std::string_view(text).substr(std::min(text.size(), sizeof "random:" - 1));
    std::uint64_t seed = 0;
    const auto [end, error] = std::from_chars(seedText.data(), seedText.data() + seedText.size(), seed);
    if (!text.starts_with("random:") || seedText.empty() || error != std::errc() ||
        end != seedText.data() + seedText.size()) {
        Fail("--power-on-ram needs zero, random or random:SEED with SEED from 0 to 18446744073709551615, not '" + text +
             "'.");
    }
    return {PowerOnRam::Random, seed};
}

// A decimal number above 0 and at most 1,000,000 mAh.
BatteryUse ParseBattery(const std::string& text) {
    const auto capacity = ParseDecimal(text);
    if (!capacity || *capacity <= 0 || *capacity > maxBatteryMilliampHours) {
        Fail("--battery needs the battery's capacity in mAh, above 0 and at most 1000000, not '" + text + "'.");
    }
    return {.capacityMilliampHours = *capacity};
}

std::uint32_t ParseRingsPerDay(const std::string& text) {
    std::uint64_t rings = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rings);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || rings > maxRingsPerDay) {
        Fail("--rings-per-day needs a whole number of rings from 0 to 100000, not '" + text + "'.");
    }
    return static_cast<std::uint32_t>(rings);
}

// One NAME=NUMBER of --supply-current into its place in `overrides`; false
// for an unknown or repeated name, or a number out of its range.
bool ReadSupplyCurrent(std::string_view item, SupplyOverrides& overrides) {
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = item.substr(0, equals);
    const auto value = ParseDecimal(item.substr(equals + 1));
    if (!value) return false;
    const bool microamps = name == "power-down";
    std::optional<double>* slot = name == "active" ? &overrides.activeMilliamps
                                  : name == "idle" ? &overrides.idleMilliamps
                                  : microamps      ? &overrides.powerDownMicroamps
                                                   : nullptr;
    const bool inRange = microamps ? *value >= minPowerDownMicroamps && *value <= maxPowerDownMicroamps
                                   : *value >= minSupplyMilliamps && *value <= maxSupplyMilliamps;
    if (slot == nullptr || slot->has_value() || !inRange) return false;
    *slot = *value;
    return true;
}

// "active=MA,idle=MA,power-down=UA", any of the three, each once.
SupplyOverrides ParseSupplyCurrents(const std::string& text) {
    SupplyOverrides overrides;
    std::string_view rest = text;
    for (bool more = true; more;) {
        const std::size_t comma = rest.find(',');
        more = comma != std::string_view::npos;
        if (!ReadSupplyCurrent(rest.substr(0, comma), overrides)) {
            Fail("--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active "
                 "and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not '" +
                 text + "'.");
        }
        if (more) rest.remove_prefix(comma + 1);
    }
    return overrides;
}

CommandLine OnlyAction(CommandLine::Action action) {
    CommandLine line;
    line.action = action;
    return line;
}

// vardek's options as told to CLI11. Their values stay text, so that each is
// range-checked here before it is converted, with vardek's own sentences.
struct Options {
    CLI::Option* help;
    CLI::Option* version;
    CLI::Option* console;
    CLI::Option* dap;
    CLI::Option* window;
    CLI::Option* render;
    CLI::Option* seconds;
    CLI::Option* press;
    CLI::Option* tones;
    CLI::Option* coverage;
    CLI::Option* profile;
    CLI::Option* serialIn;
    CLI::Option* serialOut;
    CLI::Option* vcd;
    CLI::Option* serialPty;
    CLI::Option* script;
    CLI::Option* junit;
    CLI::Option* power;
    CLI::Option* battery;
    CLI::Option* ringsPerDay;
    CLI::Option* supplyCurrent;
    CLI::Option* model;
    CLI::Option* crystal;
    CLI::Option* button;
    CLI::Option* powerOnRam;
    CLI::Option* stimulus;
    CLI::Option* image;
    CLI::Option* secondImage;
};

Options DeclareOptions(CLI::App& app) {
    app.set_help_flag();  // --help prints usageText
    app.allow_extras();   // an unknown option is refused after --help and --version are looked for
    const auto valued = [&app](const char* name) {
        return app.add_option(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    };
    return {
        .help = app.add_flag("-h,--help"),
        .version = app.add_flag("--version"),
        .console = app.add_flag("--console"),
        .dap = app.add_flag("--dap"),
        .window = app.add_flag("--window"),
        .render = valued("--render"),
        .seconds = valued("--seconds"),
        .press = valued("--press"),
        .tones = valued("--tones"),
        .coverage = valued("--coverage"),
        .profile = valued("--profile"),
        .serialIn = valued("--serial-in"),
        .serialOut = valued("--serial-out"),
        .vcd = valued("--vcd"),
        .serialPty = app.add_flag("--serial-pty"),
        .script = valued("--script"),
        .junit = valued("--junit"),
        .power = app.add_flag("--power"),
        .battery = valued("--battery"),
        .ringsPerDay = valued("--rings-per-day"),
        .supplyCurrent = valued("--supply-current"),
        .model = valued("--model"),
        .crystal = valued("--crystal"),
        .button = valued("--button"),
        .powerOnRam = valued("--power-on-ram"),
        .stimulus = valued("--stimulus"),
        .image = app.add_option("IMAGE"),
        // A second IMAGE, to be named as one too many: a positional taking
        // any number would read an IMAGE "[a,b]" as two.
        .secondImage = app.add_option("SECOND_IMAGE"),
    };
}

// CLI11 takes a word for an option only when its name starts as a name can;
// vardek takes every word that starts with '-', but "-" itself, for one.
bool Cli11TakesForImage(const std::string& argument) {
    std::string name;
    std::string rest;
    return argument.size() > 1 && argument.starts_with('-') && !CLI::detail::split_long(argument, name, rest) &&
           !CLI::detail::split_short(argument, name, rest);
}

// The arguments as CLI11 is to read them, where it would read them otherwise
// than vardek does: "--name=" is an empty value (CLI11 would take the next
// argument), "--flag=..." is a mistake (CLI11 would take "--flag=true"), and
// "---x" an unknown option (CLI11 would take it for an IMAGE). Values and
// whatever follows "--" pass as they are.
std::vector<std::string> SpelledForCli11(const CLI::App& app, const std::vector<std::string>& args) {
    std::vector<std::string> spelled;
    for (std::size_t next = 0; next < args.size(); ++next) {
        const std::string& argument = args[next];
        if (argument == "--") {
            spelled.insert(spelled.end(), args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
            break;
        }
        if (Cli11TakesForImage(argument)) Fail("Unknown option '" + argument + "'.");
        spelled.push_back(argument);
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const CLI::Option* option = argument.starts_with("--") ? app.get_option_no_throw(name) : nullptr;
        if (option == nullptr) continue;
        const bool takesValue = option->get_items_expected_max() > 0;
        if (equals == std::string::npos) {
            if (takesValue && next + 1 < args.size()) spelled.push_back(args[++next]);
        } else if (!takesValue) {
            Fail(name + " takes no value.");
        } else if (equals + 1 == argument.size()) {
            spelled.back() = name;
            spelled.emplace_back();
        }
    }
    return spelled;
}

// --help and --version answer at once, whichever comes first.
std::optional<CommandLine::Action> AnswerAtOnce(const CLI::App& app, const Options& options) {
    for (const CLI::Option* option : app.parse_order()) {
        if (option == options.help) return CommandLine::Action::ShowHelp;
        if (option == options.version) return CommandLine::Action::ShowVersion;
    }
    return std::nullopt;
}

const std::string& OnlyOnce(const CLI::Option* option) {
    if (option->count() > 1) Fail(option->get_name() + " may be given only once.");
    return option->results().front();
}

void CheckTheModesGoTogether(const Options& options) {
    const bool console = options.console->count() > 0;
    const bool dap = options.dap->count() > 0;
    const bool render = options.render->count() > 0;
    if (console && render) Fail("--console and --render do not go together.");
    if (console && dap) Fail("--console and --dap do not go together.");
    if (dap && render) Fail("--dap and --render do not go together.");
}

// Every value in turn, so that a mistaken one is named even when a later
// one would stand.
template <typename Read>
void ReadEach(const CLI::Option* option, Read read) {
    for (const std::string& text : option->results()) read(text);
}

// Refuses a second IMAGE and then any unknown option, which CLI11 keeps
// aside, as are a third IMAGE and the "--" it read.
void CheckNothingIsLeftOver(const CLI::App& app, const Options& options) {
    if (options.secondImage->count() > 0) {
        Fail("Only one IMAGE may be given, but there is also '" + options.secondImage->results().front() + "'.");
    }
    for (const std::string& unknown : app.remaining()) {
        if (unknown != "--") Fail("Unknown option '" + unknown + "'.");
    }
}

// The file an option names, if it is given: once, and not empty.
std::optional<std::filesystem::path> OptionalFile(const CLI::Option* option, const std::string& what) {
    if (option->count() == 0) return std::nullopt;
    const std::string& name = OnlyOnce(option);
    if (name.empty()) Fail(option->get_name() + " needs the name of a " + what + ".");
    return name;
}

CommandLine Assemble(const Options& options) {
    CommandLine line;
    if (options.image->count() > 0) line.image = options.image->results().front();
    CheckTheModesGoTogether(options);
    if (options.console->count() > 0) line.action = CommandLine::Action::Console;
    if (options.dap->count() > 0) line.action = CommandLine::Action::DebugAdapter;
    line.adapterWindow = options.window->count() > 0;
    line.serialPty = options.serialPty->count() > 0;
    if (options.render->count() > 0) {
        line.action = CommandLine::Action::Render;
        line.renderOutput = OnlyOnce(options.render);
        if (line.renderOutput.empty()) Fail("--render needs the name of a WAV file.");
    }
    ReadEach(options.seconds, [&](const std::string& text) { line.render.seconds = ParseSeconds(text); });
    ReadEach(options.press, [&](const std::string& text) { line.render.presses.push_back(ParsePress(text)); });
    line.tonesOutput = OptionalFile(options.tones, "text file");
    line.counted.coverage = OptionalFile(options.coverage, "coverage file");
    line.counted.profile = OptionalFile(options.profile, "profile");
    line.serial.input = OptionalFile(options.serialIn, "file");
    line.serial.output = OptionalFile(options.serialOut, "file");
    line.vcdOutput = OptionalFile(options.vcd, "VCD file");
    line.script = OptionalFile(options.script, "script");
    line.junitReport = OptionalFile(options.junit, "JUnit report");
    ReadEach(options.model, [&](const std::string& text) { line.machine.model = ParseModel(text); });
    ReadEach(options.crystal, [&](const std::string& text) { line.machine.crystalHz = ParseCrystal(text); });
    line.given = {.model = options.model->count() > 0,
                  .crystal = options.crystal->count() > 0,
                  .button = options.button->count() > 0};
    ReadEach(options.button, [&](const std::string& text) { line.machine.button = ParseButton(text); });
    line.power.report = options.power->count() > 0;
    if (options.battery->count() > 0) line.power.battery = ParseBattery(OnlyOnce(options.battery));
    if (options.ringsPerDay->count() > 0) {
        const std::uint32_t rings = ParseRingsPerDay(OnlyOnce(options.ringsPerDay));
        if (!line.power.battery) Fail("--rings-per-day only goes with --battery.");
        line.power.battery->ringsPerDay = rings;
    }
    if (line.power.battery && options.ringsPerDay->count() == 0) Fail("--battery needs --rings-per-day N.");
    if (options.supplyCurrent->count() > 0) line.machine.supply = ParseSupplyCurrents(OnlyOnce(options.supplyCurrent));
    ReadEach(options.powerOnRam,
             [&](const std::string& text) { line.machine.powerOnRam = ParsePowerOnRam(text, line.pickPowerOnSeed); });
    line.stimulus = OptionalFile(options.stimulus, "stimulus file");
    return line;
}

// The supply currents are the part's, and only the window and a render's
// --power and --battery show what they draw. --battery measures one ring:
// that of the one press given, or of its own.
void CheckPowerOptions(CommandLine& line, bool sawSupplyCurrent) {
    const char* powerOption = sawSupplyCurrent     ? "--supply-current"
                              : line.power.battery ? "--battery"
                              : line.power.report  ? "--power"
                                                   : nullptr;
    if (powerOption && line.machine.model != MachineModel::At89c2051)
        Fail(std::string(powerOption) + " only goes with --model at89c2051: the supply currents are the AT89C2051's.");
    const bool showsCurrent = line.action == CommandLine::Action::RunWindowed || line.adapterWindow ||
                              (line.action == CommandLine::Action::Render && line.power.Wanted());
    if (sawSupplyCurrent && !showsCurrent)
        Fail("--supply-current only goes with the window, or with --render and --power or --battery.");
    if (!line.power.battery) return;
    std::vector<ButtonPress>& presses = line.render.presses;
    if (presses.empty()) presses.push_back(batteryPress);
    if (presses.size() > 1) Fail("--battery measures one ring: it takes at most one --press.");
}

// The reset pin, the RAM at power-on and the pins driven from outside are
// the AT89C2051's; a debug adapter's launch names its own stimulus.
void CheckThePartsOwnOptions(const CommandLine& line, bool sawPowerOnRam) {
    const bool part = line.machine.model == MachineModel::At89c2051;
    if (line.machine.button == BellPin::Rst && !part)
        Fail("--button rst only goes with --model at89c2051: the designed machine has no reset pin.");
    if (sawPowerOnRam && !part) Fail("--power-on-ram only goes with --model at89c2051.");
    if (line.stimulus && !part)
        Fail("--stimulus only goes with --model at89c2051: the pins driven from outside are the AT89C2051's.");
    if (line.stimulus && line.action == CommandLine::Action::DebugAdapter && !line.adapterWindow)
        Fail("--stimulus goes with --dap only with --window: the launch request names its own (\"stimulus\").");
}

// Each of a render's outputs is a file of its own.
template <typename Normal>
void CheckCountedOutputs(const CommandLine& line, Normal normal) {
    const auto sameAs = [&](const std::filesystem::path& file) {
        return normal(file) == normal(line.renderOutput) || (line.tonesOutput && normal(file) == normal(*line.tonesOutput));
    };
    const CountedOutputs& counted = line.counted;
    if (counted.coverage && sameAs(*counted.coverage))
        Fail("--coverage needs a file other than the WAV file and the tones file.");
    if (counted.profile && (sameAs(*counted.profile) || (counted.coverage && normal(*counted.profile) ==
                                                                                 normal(*counted.coverage))))
        Fail("--profile needs a file other than the WAV file, the tones file and the coverage file.");
}

void CheckCombination(const CommandLine& line, bool sawSeconds, bool sawPress, bool sawCrystal, bool sawPowerOnRam) {
    if (line.adapterWindow && line.action != CommandLine::Action::DebugAdapter) Fail("--window only goes with --dap.");
    if (line.action == CommandLine::Action::DebugAdapter && line.image && !line.adapterWindow)
        Fail("--dap takes an IMAGE only with --window: the editor's launch request names it.");
    if (line.action == CommandLine::Action::Render && !sawSeconds) Fail("--render needs --seconds S.");
    const char* renderOnly = sawSeconds           ? "--seconds"
                             : sawPress           ? "--press"
                             : line.tonesOutput   ? "--tones"
                             : line.counted.coverage ? "--coverage"
                             : line.counted.profile  ? "--profile"
                             : line.serial.input  ? "--serial-in"
                             : line.serial.output ? "--serial-out"
                             : line.vcdOutput     ? "--vcd"
                             : line.power.report  ? "--power"
                             : line.power.battery ? "--battery"
                                                  : nullptr;
    if (line.action != CommandLine::Action::Render && renderOnly)
        Fail(std::string(renderOnly) + " only goes with --render.");
    if (line.serialPty && line.action == CommandLine::Action::Render)
        Fail("--serial-pty does not go with --render, which runs faster than real time: --serial-in and --serial-out "
             "feed and keep its bytes.");
    if (line.serialPty && line.action == CommandLine::Action::DebugAdapter && !line.adapterWindow)
        Fail("--serial-pty goes with --dap only with --window: the adapter alone does not run in real time.");
    const char* serialOption = line.serial.input    ? "--serial-in"
                               : line.serial.output ? "--serial-out"
                               : line.serialPty     ? "--serial-pty"
                                                    : nullptr;
    if (line.script && line.action != CommandLine::Action::Console) Fail("--script only goes with --console.");
    if (line.junitReport && !line.script) Fail("--junit only goes with --script.");
    if (line.junitReport && line.script && SameFile(*line.junitReport, *line.script))
        Fail("--junit needs a file other than the script.");
    if (serialOption && line.machine.model != MachineModel::At89c2051)
        Fail(std::string(serialOption) + " only goes with --model at89c2051: the serial port is the AT89C2051's.");
    const auto normal = [](const std::filesystem::path& file) {
        return std::filesystem::absolute(file).lexically_normal();
    };
    if (line.tonesOutput && normal(*line.tonesOutput) == normal(line.renderOutput)) {
        Fail("--tones needs a file other than the WAV file.");
    }
    CheckCountedOutputs(line, normal);
    if (sawCrystal && line.machine.model != MachineModel::At89c2051) {
        Fail("--crystal only goes with --model at89c2051.");
    }
    CheckThePartsOwnOptions(line, sawPowerOnRam);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CLI::App app;
    const Options options = DeclareOptions(app);
    const std::vector<std::string> spelled = SpelledForCli11(app, args);
    try {
        app.parse(std::vector<std::string>(spelled.rbegin(), spelled.rend()));  // CLI11 reads from the back
    } catch (const CLI::ArgumentMismatch&) {
        // CLI11 ran out of arguments: the last is an option without its value.
        if (const auto action = AnswerAtOnce(app, options)) return OnlyAction(*action);
        Fail(spelled.back() + " needs a value.");
    }
    if (const auto action = AnswerAtOnce(app, options)) return OnlyAction(*action);
    CheckNothingIsLeftOver(app, options);
    CommandLine line = Assemble(options);
    CheckCombination(line, options.seconds->count() > 0, options.press->count() > 0, options.crystal->count() > 0,
                     options.powerOnRam->count() > 0);
    CheckPowerOptions(line, options.supplyCurrent->count() > 0);
    return line;
}

}  // namespace vardek
