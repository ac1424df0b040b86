// Registers `vardek --dap` as the debug adapter of launch configurations of
// type "vardek"; the program comes from the vardek.path setting.
const vscode = require("vscode");

function activate(context) {
  const factory = {
    createDebugAdapterDescriptor() {
      const program = vscode.workspace.getConfiguration("vardek").get("path", "vardek");
      return new vscode.DebugAdapterExecutable(program, ["--dap"]);
    },
  };
  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory("vardek", factory));
}

function deactivate() {}

module.exports = { activate, deactivate };
