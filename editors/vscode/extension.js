// Registers `vardek --dap` as the debug adapter of launch configurations of
// type "vardek"; the program comes from the vardek.path setting, and
// "window": true adds --window, so that vardek's window plays and shows the
// firmware while the editor steps it.
const vscode = require("vscode");

function activate(context) {
  const factory = {
    createDebugAdapterDescriptor(session) {
      const program = vscode.workspace.getConfiguration("vardek").get("path", "vardek");
      const args = session.configuration.window ? ["--dap", "--window"] : ["--dap"];
      return new vscode.DebugAdapterExecutable(program, args);
    },
  };
  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory("vardek", factory));
}

function deactivate() {}

module.exports = { activate, deactivate };
