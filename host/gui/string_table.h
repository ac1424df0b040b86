// The texts of commands: the part before "\n" is the prompt the status bar
// shows while a menu item or button is highlighted, the part after it the
// button's tooltip.
#pragma once

class QAction;

namespace vardek {

namespace text {
inline constexpr const char* appName = "Vardek";
inline constexpr const char* idleMessage = "Ready";
inline constexpr const char* noSoundDevice = "No sound device: running silent";

inline constexpr const char* copyCommand = "Copy the selection and put it on the Clipboard\nCopy";
inline constexpr const char* cutCommand = "Cut the selection and put it on the Clipboard\nCut";
inline constexpr const char* pasteCommand = "Insert Clipboard contents\nPaste";
inline constexpr const char* undoCommand = "Undo the last action\nUndo";
inline constexpr const char* aboutCommand = "Display program information, version number and copyright\nAbout";
inline constexpr const char* exitCommand = "Quit the application; prompts to save documents\nExit";
inline constexpr const char* nextPaneCommand = "Switch to the next window pane\nNext Pane";
inline constexpr const char* prevPaneCommand = "Switch back to the previous window pane\nPrevious Pane";
inline constexpr const char* openImageCommand =
    "Open a firmware image, Intel HEX or raw, and run it from reset\nOpen Image";
inline constexpr const char* followImageCommand =
    "Reload the running image and restart it whenever its file changes\nFollow Image Changes";
inline constexpr const char* toolbarCommand = "Show or hide the toolbar\nToggle ToolBar";
inline constexpr const char* statusBarCommand = "Show or hide the status bar\nToggle StatusBar";
inline constexpr const char* scopeCommand = "Show or hide the speaker pin's trace and the tone sounding\nScope";
inline constexpr const char* notesCommand = "Show or hide the piano roll of the tones since the last press\nNotes";
inline constexpr const char* serialCommand =
    "Show or hide what the firmware sends on its serial port, and a line to answer it\nSerial";

inline constexpr const char* continueCommand =
    "Run the firmware in real time, or go on from where it stopped\nRun/Continue";
inline constexpr const char* pauseCommand = "Stop the firmware where it is\nPause";
inline constexpr const char* stepIntoCommand =
    "Run one C line, or one instruction while stepping by instruction, going into calls\nStep Into";
inline constexpr const char* stepOverCommand =
    "Run one C line, or one instruction while stepping by instruction, running calls to their return\nStep Over";
inline constexpr const char* stepByInstructionCommand =
    "Step one instruction at a time rather than one C line\nStep by Instruction";
inline constexpr const char* stackOverflowCommand =
    "While debugging, stop when the stack passes the top of RAM or reaches a global variable\nBreak on Stack Overflow";
inline constexpr const char* stepOutCommand = "Run until the present function returns\nStep Out";
inline constexpr const char* runToCursorCommand =
    "Run until the selected instruction or line is reached\nRun to Cursor";
inline constexpr const char* resetCommand =
    "Restart the machine from its reset values with the image loaded afresh\nReset";
inline constexpr const char* toggleBreakpointCommand =
    "Set or clear a breakpoint at the selected instruction or line\nToggle Breakpoint";
inline constexpr const char* showCoverageCommand =
    "Mark in the source and the disassembly which code has run, with the times it ran on hover\nShow Coverage";
inline constexpr const char* debugToolbarCommand = "Show or hide the debug toolbar\nToggle Debug ToolBar";
inline constexpr const char* emulatorLayoutCommand =
    "Put the register display in the middle of the window and the debug windows around it\nEmulator Layout";
inline constexpr const char* debuggingLayoutCommand =
    "Put the source and the disassembly in the middle of the window and the register display in a window of its "
    "own\nDebugging Layout";
inline constexpr const char* resetLayoutCommand =
    "Put every window back where it first was in the present layout\nReset Layout";

inline constexpr const char* capsIndicator = "CAP";
inline constexpr const char* numIndicator = "NUM";
inline constexpr const char* scrollIndicator = "SCRL";
}  // namespace text

// Sets the action's status tip and tooltip from a "prompt\ntip" text.
void ApplyCommandText(QAction& action, const char* promptAndTip);

}  // namespace vardek
