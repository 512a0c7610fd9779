#!/usr/bin/env python3
"""The forwarders of the component operation table (src/model/include/model/inst_ops.inc).

Usage:
  opsgen.py write ROOT    rewrites every generated region below ROOT (run by hand after a change
                          of the table; the results are checked in)
  opsgen.py check ROOT    every generated region matches the table (run by ctest)

Each operation of the table that crosses a link (QX_PUSH, QX_PULL) gets, by its rule, one
forwarder in each of: the connectors (connector.cpp), the links (link.cpp) and, where its FWD
column names them, the module (M), the module port components (P) and the wireless components
(W). A forwarder is a few plain lines that hand the call to a combination rule of
src/model/op_rules.h, to the owner of a connector or to the next connector; the operations a
class writes out itself are left to it. A region of a file lies between the lines
  // ---- BEGIN generated: NAME (tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit) ----
  // ---- END generated: NAME ----
and keeps the indentation of its first line.
"""
import os
import re
import sys

TABLE = 'src/model/include/model/inst_ops.inc'
BEGIN = re.compile(r'^(\s*)// ---- BEGIN generated: ([\w-]+) \(tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit\) ----$')
END = '// ---- END generated: %s ----'


class TableError(Exception):
    pass


def split_args(text):
    """The top-level comma-separated arguments of a macro call's argument text."""
    args, depth, current = [], 0, ''
    for ch in text:
        if ch in '([{':
            depth += 1
        elif ch in ')]}':
            depth -= 1
        if ch == ',' and depth == 0:
            args.append(current.strip())
            current = ''
        else:
            current += ch
    args.append(current.strip())
    return args


class Op:
    def __init__(self, kind, args, line):
        if len(args) != 10:
            raise TableError('line %d: %s with %d arguments, 10 expected' % (line, kind, len(args)))
        (self.rule, self.fwd, self.base, self.ret, self.name, self.cp, self.ca, self.ip, self.ia,
         self.neutral) = args
        self.kind = kind
        if not re.fullmatch(r'[M-][P-][W-]', self.fwd):
            raise TableError('line %d: FWD "%s" is not three of M, P, W or -' % (line, self.fwd))

    @property
    def push(self):
        return self.kind == 'QX_PUSH'

    def forwards(self, letter):
        return letter in self.fwd


def parse(path):
    ops = []
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            m = re.match(r'^(QX_PUSH|QX_PULL)\((.*)\)\s*$', raw.rstrip('\n'))
            if m:
                ops.append(Op(m.group(1), split_args(m.group(2)), number))
    if not ops:
        raise TableError('no operations in %s' % path)
    return ops


def unused_names_commented(params, body):
    """The parameter list with the names the body does not use written as comments."""
    inner = params.strip()[1:-1].strip()
    if not inner:
        return '()'
    out = []
    for p in split_args(inner):
        m = re.match(r'^(.*?)(\w+)$', p)
        if m and not re.search(r'\b%s\b' % m.group(2), body):
            p = '%s/*%s*/' % (m.group(1), m.group(2))
        out.append(p)
    return '(' + ', '.join(out) + ')'


def definition(ret, cls, op, params, lines):
    body = '\n'.join('  ' + l for l in lines)
    return '%s %s::%s%s {\n%s\n}\n' % (ret, cls, op.name, unused_names_commented(params, body), body)


def ask(op, args):
    return '[&](auto& to) { return to.%s%s; }' % (op.name, args)


def neutral(op):
    """The neutral answer as a callable for the rules."""
    if op.neutral == 'void()':
        return '[] {}'
    if op.ret == 'void':
        return '[&] { %s; }' % op.neutral
    return '[&]() -> %s { return %s; }' % (op.ret, op.neutral)


def return_neutral(op):
    """The statement that answers the neutral value."""
    return 'return;' if op.neutral == 'void()' else 'return %s;' % op.neutral


def call(function, args):
    """`return function(args);` with the arguments after the first two one to a line, aligned."""
    head = 'return %s(' % function
    if len(args) <= 2:
        return [head + ', '.join(args) + ');']
    lines = [head + ', '.join(args[:2]) + ',']
    pad = ' ' * len(head)
    for i, a in enumerate(args[2:]):
        lines.append(pad + a + (');' if i == len(args) - 3 else ','))
    return lines


# ---- connectors ----

# A rule's call: the function and its arguments after the list and the reach, where ASK and
# NEUTRAL stand for the operation's call and neutral answer.
ASK, NEUTRAL = object(), object()


def rule_call(op, function, lst, reach, rest):
    args = [lst, reach] + [ask(op, op.ca) if a is ASK else neutral(op) if a is NEUTRAL else a for a in rest]
    return call(function, args)


PUSH_ALONG = {
    'Every': ('oprule::Every', [ASK, NEUTRAL]),
    'TypeFirst': ('oprule::TypeFirst', [ASK, NEUTRAL]),
    'InputType': ('oprule::TypeFirst', [ASK, NEUTRAL]),
    'RevFirst': ('oprule::LastFirstNonNull', [ASK, NEUTRAL]),
    'Mouse': ('oprule::BackwardsUntil', [ASK, '[&] { return event.m_stop; }', NEUTRAL]),
    'First': ('oprule::First', [ASK, NEUTRAL]),
    'Any': ('oprule::Any', [ASK, NEUTRAL]),
    'EndPoints': ('oprule::Every', [ASK, NEUTRAL]),
    'BusEndPoints': ('oprule::Every', [ASK, NEUTRAL]),
}
PUSH_ONLY_WHEN = {'EndPoints': 'IsStreamType(m_type)', 'BusEndPoints': 'm_type == kBus'}
PUSH_IN_OWN = {'InputType', 'EndPoints', 'Trigger'}  # written out in connector.cpp

LIST_FIELD = {'FArr': 'floats', 'IArr': 'ints', 'SArr': 'strings', 'BusFArr': 'floats', 'BusIArr': 'ints',
              'BusSArr': 'strings'}
PULL_THROUGH = {
    'Float': ('oprule::Sum<float>', [ASK]),
    'BusSumF': ('oprule::Sum<float>', [ASK]),
    'Int': ('oprule::Sum<uint32_t>', [ASK]),
    'BusSumI': ('oprule::Sum<uint32_t>', [ASK]),
    'Bool': ('oprule::Any', [ASK, NEUTRAL]),
    'Every': ('oprule::Every', [ASK, NEUTRAL]),
    'SetType': ('oprule::Every', [ASK, NEUTRAL]),
    'Capture': ('oprule::Every', [ASK, NEUTRAL]),
    'Release': ('oprule::Every', [ASK, NEUTRAL]),
    'BusEndPoints': ('oprule::Every', [ASK, NEUTRAL]),
    'First': ('oprule::First', [ASK, NEUTRAL]),
}
for rule, field in LIST_FIELD.items():
    PULL_THROUGH[rule] = ('oprule::MergedLists', [
        ASK, NEUTRAL, '[this]() -> auto& { return static_cast<CConnectorIn*>(this)->Sums().%s; }' % field,
        '[this] { return ViewMutexHold(m_owner); }' if rule == 'FArr' else 'oprule::HoldNothing'])
PULL_OUT_OWNER = {'BusSumF', 'BusSumI', 'BusString', 'FArr', 'IArr', 'SArr', 'BusFArr', 'BusIArr', 'BusSArr',
                  'WndArea', 'Every', 'Release', 'First'}


def owner_call(op, cls, params):
    return definition(op.ret, cls, op, params, [
        'if (!m_owner) %s' % return_neutral(op),
        'const auto index = static_cast<int16_t>(m_index);',
        'return m_owner->%s%s;' % (op.name, op.ia),
    ])


def connector_region(ops):
    out = []
    for op in ops:
        if op.push:
            if op.rule in PUSH_ALONG:
                lines = ['if (m_isInput) return static_cast<CConnectorIn*>(this)->%s%s;' % (op.name, op.ca)]
                if op.rule in PUSH_ONLY_WHEN:
                    lines.append('if (!(%s)) %s' % (PUSH_ONLY_WHEN[op.rule], return_neutral(op)))
                function, rest = PUSH_ALONG[op.rule]
                lines += rule_call(op, function, 'm_links', 'oprule::Itself<CLink>', rest)
                out.append(definition(op.ret, 'CConnectorBase', op, op.cp, lines))
            elif op.rule != 'Trigger':
                raise TableError('%s: no connector push rule %s' % (op.name, op.rule))
            if op.rule not in PUSH_IN_OWN:
                out.append(owner_call(op, 'CConnectorIn', op.cp))
        else:
            lines = ['if (!m_isInput) return static_cast<CConnectorOut*>(this)->%s%s;' % (op.name, op.ca)]
            if op.rule in PULL_THROUGH:
                function, rest = PULL_THROUGH[op.rule]
                lines += rule_call(op, function, 'm_links', 'oprule::Itself<CLink>', rest)
                out.append(definition(op.ret, 'CConnectorBase', op, op.cp, lines))
            elif op.rule == 'WndArea':
                lines += call('LastClickedPanelFirst', ['m_links', 'm_owner', ask(op, op.ca)])
                out.append(definition(op.ret, 'CConnectorBase', op, op.cp, lines))
            elif op.rule not in ('Walk', 'String', 'BusString', 'EndPoints'):
                raise TableError('%s: no connector pull rule %s' % (op.name, op.rule))
            if op.rule in PULL_OUT_OWNER:
                out.append(owner_call(op, 'CConnectorOut', op.cp))
    return out


# ---- links ----

LINK_PUSH = {'Every', 'TypeFirst', 'InputType', 'RevFirst', 'First', 'Any', 'BusEndPoints'}
LINK_SCALAR = {'Float', 'Int', 'Bool', 'String'}
LINK_LIST = {'FArr', 'IArr', 'SArr'}
LINK_OWN = {'Trigger', 'Mouse', 'EndPoints', 'Capture', 'Release'}  # written out in link.cpp


def link_region(ops):
    out = []
    for op in ops:
        if op.rule in LINK_OWN:
            continue
        if op.push:
            if op.rule not in LINK_PUSH:
                raise TableError('%s: no link push rule %s' % (op.name, op.rule))
            lines = ['if (!m_destination) %s' % return_neutral(op),
                     'return m_destination->%s%s;' % (op.name, op.ca)]
        elif op.rule in LINK_SCALAR:
            lines = ['if (!m_source) %s' % return_neutral(op),
                     'return LimitScalarPull([&] { return m_source->%s%s; }, %s);' % (op.name, op.ca, neutral(op))]
        elif op.rule in LINK_LIST:
            lines = ['if (!m_source) %s' % return_neutral(op),
                     'return LimitListPull([&] { return m_source->%s%s; });' % (op.name, op.ca)]
        else:
            lines = ['if (!m_source) %s' % return_neutral(op), 'return m_source->%s%s;' % (op.name, op.ca)]
        out.append(definition(op.ret, 'CLink', op, op.cp, lines))
    return out


# ---- the module, its port components and the wireless components ----

def declarations(ops, wanted):
    return ['%s %s%s override;\n' % (op.ret, op.name, op.ip) for op in ops if wanted(op)]


def module_region(ops):
    out = []
    for op in ops:
        if not op.forwards('M'):
            continue
        inner = ('CConnectorOut* inner = InnerOutput(index);' if op.push else
                 'CConnectorIn* inner = InnerInput(index);')
        out.append(definition(op.ret, 'CInstCustom', op, op.ip, [
            inner, 'if (!inner) %s' % return_neutral(op), 'return inner->%s%s;' % (op.name, op.ca)]))
    return out


def port_region(ops, push):
    cls, field, connector = ('CInstAllOut', 'm_outIndex', 'CConnectorOut') if push else (
        'CInstAllIn', 'm_inIndex', 'CConnectorIn')
    out = []
    for op in ops:
        if op.push != push or not op.forwards('P'):
            continue
        out.append(definition(op.ret, cls, op, op.ip, [
            'if (%s == -1) {' % field,
            '  ReportNoIndex("%s", "%s", "%s");' % (cls, op.name, field),
            '  %s' % return_neutral(op),
            '}',
            '%s* to = ModuleConnector();' % connector,
            'if (!to) %s' % return_neutral(op),
            'return to->%s%s;' % (op.name, op.ca),
        ]))
    return out


SENDER_PUSH = {
    'Every': ('oprule::Every', [ASK, NEUTRAL]),
    'Trigger': ('oprule::Every', [ASK, NEUTRAL]),
    'EndPoints': ('oprule::Every', [ASK, NEUTRAL]),
    'BusEndPoints': ('oprule::Every', [ASK, NEUTRAL]),
    'Mouse': ('oprule::Backwards', [ASK, NEUTRAL]),
    'RevFirst': ('oprule::LastFirstNonNull', [ASK, NEUTRAL]),
    'First': ('oprule::First', [ASK, NEUTRAL]),
    'Any': ('oprule::Any', [ASK, NEUTRAL]),
}
RECEIVER_PULL = {
    'Float': ('oprule::SoleOrSum<float>', [ASK, NEUTRAL]),
    'BusSumF': ('oprule::SoleOrSum<float>', [ASK, NEUTRAL]),
    'Int': ('oprule::SoleOrSum<uint32_t>', [ASK, NEUTRAL]),
    'BusSumI': ('oprule::SoleOrSum<uint32_t>', [ASK, NEUTRAL]),
    'Bool': ('oprule::Any', [ASK, NEUTRAL]),
    'Every': ('oprule::Every', [ASK, NEUTRAL]),
    'Capture': ('oprule::Every', [ASK, NEUTRAL]),
    'Release': ('oprule::Every', [ASK, NEUTRAL]),
    'Walk': ('oprule::Every', [ASK, NEUTRAL]),
    'First': ('oprule::First', [ASK, NEUTRAL]),
    'BusEndPoints': ('oprule::First', [ASK, NEUTRAL]),
}
for rule, field in LIST_FIELD.items():
    RECEIVER_PULL[rule] = ('oprule::MergedLists', [
        ASK, NEUTRAL, '[this]() -> auto& { return Stream().%s; }' % field, 'oprule::HoldNothing'])


def wireless_region(ops, push):
    cls, rules, lst, reach = ('CInstWirelessOut', SENDER_PUSH, 'm_receivers', 'OutputOfReceiver') if push else (
        'CInstWirelessIn', RECEIVER_PULL, 'm_senders', 'InputOfSender')
    out = []
    for op in ops:
        if op.push != push or not op.forwards('W'):
            continue
        if op.rule not in rules:
            raise TableError('%s: %s has no rule %s; mark it written out (-) in FWD' % (op.name, cls, op.rule))
        function, rest = rules[op.rule]
        out.append(definition(op.ret, cls, op, op.ip, rule_call(op, function, lst, reach, rest)))
    return out


def regions(ops):
    """Region name -> (file, generated text)."""
    def text(parts, definitions=True):
        if not definitions:
            return ''.join(parts)
        return '// clang-format off\n' + '\n'.join(parts) + '// clang-format on\n'

    model = 'src/model/'
    header = 'src/model/include/model/'
    return {
        'connector': (model + 'connector.cpp', text(connector_region(ops))),
        'link': (model + 'link.cpp', text(link_region(ops))),
        'module-declarations': (header + 'module.h', text(declarations(ops, lambda o: o.forwards('M')), False)),
        'module': (model + 'module.cpp', text(module_region(ops))),
        'module-input-declarations': (header + 'module_io.h', text(
            declarations(ops, lambda o: not o.push and o.forwards('P')), False)),
        'module-output-declarations': (header + 'module_io.h', text(
            declarations(ops, lambda o: o.push and o.forwards('P')), False)),
        'module-input': (model + 'module_io.cpp', text(port_region(ops, False))),
        'module-output': (model + 'module_io.cpp', text(port_region(ops, True))),
        'sender-declarations': (header + 'wireless.h', text(
            declarations(ops, lambda o: o.push and o.forwards('W')), False)),
        'receiver-declarations': (header + 'wireless.h', text(
            declarations(ops, lambda o: not o.push and o.forwards('W')), False)),
        'sender': (model + 'wireless_forwarding.cpp', text(wireless_region(ops, True))),
        'receiver': (model + 'wireless_forwarding.cpp', text(wireless_region(ops, False))),
    }


def indent(text, prefix):
    return ''.join((prefix + line if line.strip() else line) for line in text.splitlines(True))


def apply(path, wanted):
    """The file's text with its regions replaced, and the names of the regions it holds."""
    with open(path, encoding='utf-8') as f:
        lines = f.read().splitlines(True)
    out, found, i = [], [], 0
    while i < len(lines):
        out.append(lines[i])
        m = BEGIN.match(lines[i].rstrip('\n'))
        i += 1
        if not m:
            continue
        prefix, name = m.groups()
        if name not in wanted:
            raise TableError('%s: unknown region %s' % (path, name))
        end = prefix + END % name
        while i < len(lines) and lines[i].rstrip('\n') != end:
            i += 1
        if i == len(lines):
            raise TableError('%s: region %s has no end line' % (path, name))
        out.append(indent(wanted[name], prefix))
        found.append(name)
    return ''.join(out), found


def main(argv):
    if len(argv) != 3 or argv[1] not in ('write', 'check'):
        sys.stderr.write(__doc__)
        return 2
    root = argv[2]
    try:
        ops = parse(os.path.join(root, TABLE))
        by_file = {}
        for name, (path, text) in regions(ops).items():
            by_file.setdefault(path, {})[name] = text
        stale = []
        for path, wanted in sorted(by_file.items()):
            full = os.path.join(root, path)
            text, found = apply(full, wanted)
            missing = sorted(set(wanted) - set(found))
            if missing:
                raise TableError('%s: no region %s' % (path, ', '.join(missing)))
            with open(full, encoding='utf-8') as f:
                current = f.read()
            if text == current:
                continue
            if argv[1] == 'write':
                with open(full, 'w', encoding='utf-8') as f:
                    f.write(text)
            else:
                stale.append(path)
        if stale:
            sys.stderr.write('opsgen: generated forwarders differ from model/inst_ops.inc in: %s\n'
                             'run: tools/opsgen/opsgen.py write .\n' % ', '.join(stale))
            return 1
    except (TableError, OSError) as e:
        sys.stderr.write('opsgen: %s\n' % e)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
