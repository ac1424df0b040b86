// The texts of commands: the part before "\n" is the prompt the status bar
// shows while a menu item or button is highlighted, the part after it the
// button's tooltip.
#pragma once

class QAction;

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
inline constexpr const char* toolbarCommand = "Show or hide the toolbar\nToggle ToolBar";
inline constexpr const char* statusBarCommand = "Show or hide the status bar\nToggle StatusBar";
inline constexpr const char* scopeCommand = "Show or hide the speaker pin's trace and the tone sounding\nScope";
inline constexpr const char* notesCommand = "Show or hide the piano roll of the tones since the last press\nNotes";

inline constexpr const char* capsIndicator = "CAP";
inline constexpr const char* numIndicator = "NUM";
inline constexpr const char* scrollIndicator = "SCRL";
}  // namespace text

// Sets the action's status tip and tooltip from a "prompt\ntip" text.
void ApplyCommandText(QAction& action, const char* promptAndTip);
