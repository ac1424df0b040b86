// vardek --dap driven by VS Code's own debug-adapter test client on
// frames.c built by SDCC with --debug: a breakpoint on a line, the call
// stack, a frame's locals, a step, the run to the end of the program and
// the disconnect; the stack overflow exception filter on recurse.c's
// endless recursion on the AT89C2051; and, where the SDCC part programs
// are built, a printf on the part's serial port in the debug console.
// Every message of the adapter is checked against the protocol's types,
// turned into a JSON schema, as VS Code's tooling reads them.
//
//     node vscode_client_test.js VARDEK FRAMES_IHX FRAMES_C RECURSE_IHX [PART_PROGRAMS_DIR]
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { test, after } = require('node:test');
const Ajv = require('ajv');
const { DebugClient } = require('@vscode/debugadapter-testsupport');
const { createGenerator } = require('ts-json-schema-generator');

const [VARDEK, IMAGE, SOURCE, RECURSION, PART_PROGRAMS] = process.argv.slice(2);

// The number of the line of frames.c marked /* line: MARK */.
function markedLine(mark) {
    const lines = fs.readFileSync(SOURCE, 'utf8').split('\n');
    const index = lines.findIndex((text) => text.includes(`line: ${mark} `));
    assert.notEqual(index, -1, `no line of ${SOURCE} is marked ${mark}`);
    return index + 1;
}

// The protocol's types as JSON schema definitions, "DebugProtocol.StackTraceResponse" and so on.
const schema = createGenerator({
    path: require.resolve('@vscode/debugprotocol/lib/debugProtocol.d.ts'),
    type: '*',
    skipTypeCheck: true,
}).createSchema('*');
const ajv = new Ajv({ allErrors: true, strict: false });
ajv.addSchema(schema, 'dap');

const capitalised = (name) => name.charAt(0).toUpperCase() + name.slice(1);

// The protocol's type of a message from the adapter: its event's, or the
// response to its command, or an error response.
function typeOf(message, commands) {
    if (message.type === 'event') return `${capitalised(message.event)}Event`;
    if (message.type === 'response' && !message.success) return 'ErrorResponse';
    if (message.type === 'response') return `${capitalised(commands.get(message.request_seq) ?? '?')}Response`;
    return `${capitalised(message.command ?? '?')}Request`;
}

// VS Code's client, every message it reads checked against the schema;
// what does not fit is kept in `faults`.
class CheckedClient extends DebugClient {
    constructor() {
        super(VARDEK, '--dap', 'vardek');
        this.defaultTimeout = 20000;
        this.commands = new Map();
        this.faults = [];
        this.checked = 0;
    }

    doSend(command, args, callback) {
        this.commands.set(this.sequence, command);
        super.doSend(command, args, callback);
    }

    dispatch(body) {
        const message = JSON.parse(body);
        const type = typeOf(message, this.commands);
        const validate = ajv.getSchema(`dap#/definitions/DebugProtocol.${type}`);
        if (!validate) {
            this.faults.push(`${type} is not a type of the protocol: ${body}`);
        } else if (!validate(message)) {
            this.faults.push(`${type} ${body}: ${ajv.errorsText(validate.errors)}`);
        }
        this.checked += 1;
        super.dispatch(body);
    }
}

const client = new CheckedClient();
after(() => client.stop());

test('a session from launch to disconnect, every message of the protocol', async () => {
    await client.start();
    const scale = markedLine('scale');
    await client.hitBreakpoint({ program: IMAGE }, { path: SOURCE, line: scale });

    const frames = (await client.stackTraceRequest({ threadId: 1 })).body.stackFrames;
    assert.deepEqual(frames.map((frame) => [frame.name, frame.line]),
                     [['scale', scale], ['first', markedLine('first')], ['main', markedLine('main first')]]);
    const scopes = (await client.scopesRequest({ frameId: frames[0].id })).body.scopes;
    const locals = scopes.find((scope) => scope.name === 'Locals');
    assert.ok(locals, JSON.stringify(scopes));
    const variables = (await client.variablesRequest({ variablesReference: locals.variablesReference })).body.variables;
    const values = Object.fromEntries(variables.map((variable) => [variable.name, variable.value]));
    assert.equal(values.factor, '2');
    assert.equal(values.base, '100');

    // As VS Code's disassembly view asks around the pc: the pc on row 200.
    const pc = frames[0].instructionPointerReference;
    const rows = (await client.disassembleRequest({ memoryReference: pc, instructionOffset: -200,
                                                    instructionCount: 400, resolveSymbols: true })).body.instructions;
    assert.equal(rows.length, 400);
    assert.equal(rows[200].address, pc);

    await Promise.all([client.nextRequest({ threadId: 1 }),
                       client.assertStoppedLocation('step', { path: SOURCE, line: scale + 1 })]);

    // To the end: the firmware waits in while (1) with interrupts off.
    await client.setBreakpointsRequest({ source: { path: SOURCE }, breakpoints: [] });
    const [, exited] = await Promise.all([client.continueRequest({ threadId: 1 }), client.waitForEvent('exited'),
                                          client.waitForEvent('terminated')]);
    assert.equal(exited.body.exitCode, 0);
    const adapter = client._adapterProcess;
    const ended = new Promise((resolve) => adapter.once('exit', (code) => resolve(code)));
    await client.disconnectRequest({});
    assert.equal(await ended, 0);

    assert.ok(client.checked > 10, `only ${client.checked} messages checked`);
    assert.deepEqual(client.faults, []);
});

// recurse.c on the part, launched as VS Code does it with the exception
// filters ticked in its Breakpoints view: `filters`; stopped on entry.
async function launchRecursion(session, filters) {
    await session.start();
    const capabilities = (await session.initializeRequest()).body;
    assert.deepEqual(capabilities.exceptionBreakpointFilters.map((filter) => [filter.filter, filter.default]),
                     [['stackOverflow', true]]);
    await Promise.all([session.waitForEvent('initialized'),
                       session.launchRequest({ program: RECURSION, model: 'at89c2051', stopOnEntry: true })]);
    const placed = (await session.setExceptionBreakpointsRequest({ filters })).body.breakpoints;
    assert.deepEqual(placed.map((breakpoint) => breakpoint.verified), filters.map(() => true));
    const [entry] = await Promise.all([session.waitForEvent('stopped'), session.configurationDoneRequest()]);
    assert.equal(entry.body.reason, 'entry');
}

test('the stack overflow filter stops the endless recursion as an exception', async () => {
    const session = new CheckedClient();
    try {
        await launchRecursion(session, ['stackOverflow']);
        const [stopped] = await Promise.all([session.waitForEvent('stopped'), session.continueRequest({ threadId: 1 })]);
        assert.equal(stopped.body.reason, 'exception');
        assert.match(stopped.body.description, /^stack overflow: SP 0x80 is past the top of RAM \(0x7f\), /);
        const frames = (await session.stackTraceRequest({ threadId: 1 })).body.stackFrames;
        assert.equal(frames[0].name, 'forever');
        assert.deepEqual(session.faults, []);
    } finally {
        await session.stop();
    }
});

// Off, nothing stops it: each pause finds it running, until the deepest SP
// is past the top of RAM.
test('without the filter the recursion runs on past the top of RAM', async () => {
    const session = new CheckedClient();
    try {
        await launchRecursion(session, []);
        let stack = '';
        while (!stack.includes('past the top of RAM')) {
            await session.continueRequest({ threadId: 1 });
            await new Promise((resolve) => setTimeout(resolve, 50));
            const [stopped] = await Promise.all([session.waitForEvent('stopped'),
                                                 session.pauseRequest({ threadId: 1 })]);
            assert.equal(stopped.body.reason, 'pause');
            stack = (await session.evaluateRequest({ expression: 'info stack', context: 'repl' })).body.result;
        }
        assert.match(stack, /^stack watch off; deepest SP since reset 0x[0-9a-f]{2}, past the top of RAM$/);
        assert.deepEqual(session.faults, []);
    } finally {
        await session.stop();
    }
});

test('the firmware\'s printf in the debug console', { skip: !PART_PROGRAMS && 'the part programs are not built' },
     async () => {
    const printing = new CheckedClient();
    try {
        await printing.start();
        const program = `${PART_PROGRAMS}/polled_printf.bin`;
        await Promise.all([
            printing.launch({ program, model: 'at89c2051', crystal: 11059200 }),
            printing.configurationSequence(),
            printing.assertOutput('stdout', 'ding 2051 dong\n'),
            printing.waitForEvent('exited'),
        ]);
        assert.deepEqual(printing.faults, []);
    } finally {
        await printing.stop();
    }
});
