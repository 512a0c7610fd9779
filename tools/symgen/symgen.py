#!/usr/bin/env python3
"""Turns the primitive symbol catalogue (data/symbols/primitive_symbols.txt) into a C++ table.

Usage: symgen.py CATALOGUE OUTPUT.cpp

The catalogue's format is described at the top of the data file. Every row is checked; a malformed
row stops the build with its line number.
"""
import re
import sys

TYPES = {
    'None': 0, 'String': 1, 'Float': 2, 'Int': 3, 'Midi': 4, 'Poly': 5, 'Mono': 6, 'View': 7,
    'Area': 8, 'Trigger': 9, 'Mouse': 12, 'Colour': 13, 'Pen': 14, 'Boolean': 15, 'Bitmap': 16,
    'Font': 17, 'StringFormat': 18, 'Template': 20, 'Bus': 21, 'FloatArray': 23, 'IntArray': 24,
    'PolyBoolean': 25, 'Preset': 27, 'Mono4': 28, 'PointArray': 29, 'Rule': 30, 'MonoBoolean': 31,
    'BitmapArray': 32, 'StringArray': 33, 'MonoInt': 34, 'Mem': 35, 'MemArray': 36, 'MemStereo': 37,
    'MemMono': 38, 'Stream': 39, 'Invisible': 41, 'Voices': 42, 'ColourMatrix': 43,
    'StreamBoolean': 44, 'StreamDouble': 45, 'PolyDouble': 46, 'MonoDouble': 47, 'Mono4Double': 48,
    'GreyFloat': 49, 'GreyBoolean': 50, 'Value': 51,
}

# Compact faces: how many inputs and outputs the face operation makes itself.
COMPACT = {'conv': (1, 1), 'maths': (2, 1), 'round': (1, 1), 'edit': (1, 1), 'tin': (1, 0),
           'tout': (0, 1), 'status': (1, 2)}
FACES = {'std': 'Standard', 'std32': 'StandardBadge', 'conv': 'Converter', 'maths': 'Maths',
         'round': 'Round', 'edit': 'EditArea', 'tin': 'TypedInput', 'tout': 'TypedOutput',
         'status': 'LabelWithStatus', 'drawn': 'Drawn', 'none': 'None'}

ALWAYS, HOST_ONLY, OTHER_ONLY = 0, 1, 2


class RowError(Exception):
    pass


def split_outside_quotes(s, sep):
    parts, cur, quoted, depth = [], '', False, 0
    for ch in s:
        if ch == '"':
            quoted = not quoted
        elif not quoted and ch == '{':
            depth += 1
        elif not quoted and ch == '}':
            depth -= 1
        if ch == sep and not quoted and depth == 0:
            parts.append(cur)
            cur = ''
        else:
            cur += ch
    if quoted:
        raise RowError('unbalanced quotes')
    parts.append(cur)
    return [p.strip() for p in parts]


def text(s):
    """A text cell: #n (string resource), "literal" or - (none). Returns (resource, literal)."""
    if s == '-':
        return (0, None)
    m = re.fullmatch(r'#(\d+)', s)
    if m:
        return (int(m.group(1)), None)
    m = re.fullmatch(r'"([^"]*)"', s)
    if m:
        return (0, m.group(1))
    raise RowError('bad text %r' % s)


def connector(s, when):
    m = re.fullmatch(r'([A-Za-z0-9]+)(?: #(\d+)(?:/#(\d+))?)?(?: \+(\d+(?:\.\d+)?))?(?: r(\d+))?(?: y(-?\d+(?:\.\d+)?))?', s)
    if not m:
        raise RowError('bad connector %r' % s)
    name = m.group(1)
    if name not in TYPES:
        raise RowError('unknown connector type %r' % name)
    return {'type': TYPES[name], 'when': when, 'label': int(m.group(2) or 0), 'hint': int(m.group(3) or 0),
            'extra': float(m.group(4) or 0), 'row': int(m.group(5) or 0),
            'y': None if m.group(6) is None else float(m.group(6))}


def connector_list(s):
    """Returns the definitions with their run-mode condition and their row in their list."""
    if s == '-':
        return []
    m = re.fullmatch(r'\{(.*)\}\{(.*)\}', s)
    if m:
        return numbered(connector_items(m.group(1), HOST_ONLY)) + numbered(connector_items(m.group(2), OTHER_ONLY))
    items = connector_items(s, ALWAYS)
    seen_host = False
    for c in items:
        if c['when'] == HOST_ONLY:
            seen_host = True
        elif seen_host:
            raise RowError('a host-only connector must come last')
    return numbered(items)


def connector_items(s, when):
    out = []
    for part in split_outside_quotes(s, ';'):
        w = when
        if part.startswith('?'):
            if when != ALWAYS:
                raise RowError('? inside an alternative list')
            w, part = HOST_ONLY, part[1:]
        out.append(connector(part, w))
    return out


def numbered(items):
    for pos, c in enumerate(items, 1):
        c['pos'] = pos
    return items


def box(s):
    if s == 'std':
        return True, (-1.0, 0.0, 11.0, 11.0)
    m = re.fullmatch(r'(\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)(?:@(-?\d+(?:\.\d+)?),(-?\d+(?:\.\d+)?))?', s)
    if not m:
        raise RowError('bad box %r' % s)
    x = float(m.group(3)) if m.group(3) else -1.0
    y = float(m.group(4)) if m.group(4) else 0.0
    return False, (x, y, float(m.group(1)), float(m.group(2)))


def category(s):
    if s == '-':
        return 0, 0
    m = re.fullmatch(r'#(\d+)(?:/#(\d+))?', s)
    if not m:
        raise RowError('bad category %r' % s)
    host = int(m.group(1))
    return host, int(m.group(2)) if m.group(2) else host


def colour(s):
    if not re.fullmatch(r'[0-9A-F]{8}', s):
        raise RowError('bad colour %r' % s)
    return int(s, 16)


def face(s):
    parts = split_outside_quotes(s, ';')
    head = re.fullmatch(r'(\w+)(?: ("[^"]*"))?(?: ([0-9A-F]{8}))?(?: ([0-9A-F]{8}))?', parts[0])
    if not head or head.group(1) not in FACES:
        raise RowError('bad face %r' % parts[0])
    kind = head.group(1)
    f = {'kind': kind, 'text': head.group(2)[1:-1] if head.group(2) else None,
         'c1': colour(head.group(3)) if head.group(3) else 0, 'c2': colour(head.group(4)) if head.group(4) else 0,
         'groups': [], 'area': None}
    needs_text = kind in ('conv', 'maths', 'tin', 'tout', 'status')
    if needs_text != (f['text'] is not None) and kind != 'drawn':
        raise RowError('face %r: text missing or not allowed' % kind)
    if (kind == 'maths') != bool(head.group(4)) or (kind == 'edit') != (bool(head.group(3)) and not head.group(4)):
        raise RowError('face %r: wrong colours' % kind)
    for p in parts[1:]:
        m = re.fullmatch(r'(igl|ogl) (-|#\d+|"[^"]*") (\d+)-(\d+)', p)
        if m:
            first, last = int(m.group(3)), int(m.group(4))
            if last < first:
                raise RowError('bad group rows %r' % p)
            f['groups'].append({'output': m.group(1) == 'ogl', 'text': text(m.group(2)), 'first': first,
                                'count': last - first + 1})
            continue
        m = re.fullmatch(r'area "([^"]*)" (-?[\d.]+),(-?[\d.]+),(-?[\d.]+),(-?[\d.]+)', p)
        if m and f['area'] is None:
            f['area'] = (m.group(1), tuple(float(m.group(i)) for i in range(2, 6)))
            continue
        raise RowError('bad face part %r' % p)
    if f['groups'] and kind not in ('std', 'std32'):
        raise RowError('group labels belong to standard faces')
    return f


def check_connectors(f, ins, outs):
    kind = f['kind']
    if kind in ('std', 'std32'):
        for c in ins + outs:
            if c['y'] is not None:
                raise RowError('standard connectors take rows, not y')
    elif kind in COMPACT:
        nin, nout = COMPACT[kind]
        if len(ins) != nin or len(outs) < nout:
            raise RowError('face %r makes %d inputs and %d outputs' % (kind, nin, nout))
        face_made = ins + outs[:nout]
        if kind == 'status':
            # The status output is the face's own String output at y 3.
            status = face_made.pop()
            if status['type'] != TYPES['String'] or status['y'] != 3 or status['label']:
                raise RowError('the status output is String y3')
        for c in face_made:
            if c['y'] is not None or c['label'] or c['when'] != ALWAYS:
                raise RowError('face connectors carry their type only')
        for c in outs[nout:]:
            if c['y'] is None:
                raise RowError('extra connectors of a compact face need y')
    else:
        for c in ins + outs:
            if c['y'] is None or c['hint'] or c['extra'] or c['row']:
                raise RowError('connectors of drawn faces take y and at most one text')


def cstr(s):
    if s is None:
        return 'nullptr'
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def ctext(t):
    return '{%d, %s}' % (t[0], cstr(t[1]))


def cfloat(v):
    r = repr(float(v))
    return r + 'f'


def parse(path):
    rows, last_id = [], 0
    with open(path, encoding='ascii') as fh:
        for lineno, line in enumerate(fh, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            try:
                cells = split_outside_quotes(line, '|')
                if len(cells) != 9:
                    raise RowError('expected 9 columns, got %d' % len(cells))
                rid = int(cells[0])
                if not 1 <= rid <= 1199 or rid <= last_id:
                    raise RowError('ids must ascend within 1 to 1199')
                last_id = rid
                laid_out, rect = box(cells[3])
                f = face(cells[8])
                if laid_out != (f['kind'] in ('std', 'std32')):
                    raise RowError('the laid-out box belongs to standard faces')
                ins, outs = connector_list(cells[4]), connector_list(cells[5])
                check_connectors(f, ins, outs)
                flags = int(cells[7], 16)
                rows.append({'id': rid, 'name': text(cells[2]), 'laid_out': laid_out, 'rect': rect,
                             'ins': ins, 'outs': outs, 'cat': category(cells[6]), 'flags': flags, 'face': f})
            except (RowError, ValueError) as e:
                sys.exit('%s:%d: %s' % (path, lineno, e))
    return rows


def emit(rows, out_path):
    conns, groups, lines = [], [], []

    def conn_entry(c):
        row = c['row'] or c['pos']
        y = c['y'] if c['y'] is not None else 0.0
        return '  {%d, %d, %d, %s, %s, %d, %d, %s},' % (
            c['type'], c['when'], row, 'true' if c['y'] is not None else 'false', cfloat(y), c['label'], c['hint'],
            cfloat(c['extra']))

    for r in rows:
        in0 = len(conns)
        conns.extend(conn_entry(c) for c in r['ins'])
        out0 = len(conns)
        conns.extend(conn_entry(c) for c in r['outs'])
        g0 = len(groups)
        for g in r['face']['groups']:
            groups.append('  {%s, %s, %d, %d},' % ('true' if g['output'] else 'false', ctext(g['text']), g['first'],
                                                   g['count']))
        f = r['face']
        area = f['area'] or (None, (0, 0, 0, 0))
        lines.append('  {%d, %s, CatFace::%s, %s, 0x%08Xu, 0x%08Xu, %s, {%s}, %d, %d, %d, %d, %d, %d, %d, %d, 0x%Xu, '
                     '%s, {%s}},' % (
                         r['id'], ctext(r['name']), FACES[f['kind']], cstr(f['text']), f['c1'], f['c2'],
                         'true' if r['laid_out'] else 'false', ', '.join(cfloat(v) for v in r['rect']),
                         in0, len(r['ins']), out0, len(r['outs']), g0, len(f['groups']), r['cat'][0], r['cat'][1],
                         r['flags'], cstr(area[0]), ', '.join(cfloat(v) for v in area[1])))
    with open(out_path, 'w', encoding='ascii') as fh:
        fh.write('// Generated by tools/symgen/symgen.py from data/symbols/primitive_symbols.txt. Do not edit.\n')
        fh.write('#include "catalogue_rows.h"\n\n')
        fh.write('const CatConn kCatConns[] = {\n%s\n};\n\n' % '\n'.join(conns))
        fh.write('const CatGroup kCatGroups[] = {\n%s\n  {}};\n\n' % '\n'.join(groups))
        fh.write('const CatRow kCatRows[] = {\n%s\n};\n\n' % '\n'.join(lines))
        fh.write('const unsigned kCatRowCount = %d;\n' % len(rows))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    emit(parse(sys.argv[1]), sys.argv[2])


if __name__ == '__main__':
    main()
