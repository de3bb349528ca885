#!/usr/bin/env python3
"""The Windows release's licence notices, generated at release time.

    notices.py --qt-source DIR --qt-prefix DIR --stage DIR --version V --out FILE
               [--table notices.json] [--substitute NAME=VALUE ...]

Writes FILE (第三方软件许可.txt: UTF-8 with a byte-order mark, CRLF line ends)
from the qt_attribution.json files of the Qt source that was built (DIR
--qt-source), keeping the components that this build of Qt compiles in (its
features, read from the configuration headers under --qt-prefix) and that sit
in a file the release ships (--stage), and from the entries of notices.json
for what those files do not cover.

Fails (status 1, nothing written) when a shipped .dll, .exe, .com or .qm is
the file of no entry (Qt's entry covers the DLLs that the built Qt's CMake
target files name for a module or plugin of the qtbase source), when a Qt component is neither listed nor left out with
a reason in notices.json, when notices.json names a component the source does
not have, or a feature the built Qt does not know.
"""

import argparse
import fnmatch
import json
import os
import posixpath
import re
import sys
from pathlib import Path

SHIPPED_KINDS = ('.dll', '.exe', '.com', '.qm')


class NoticeError(Exception):
    """A fault that stops the release."""


def read_text(path):
    """A text file as written by its authors, with \\n line ends."""
    data = Path(path).read_bytes()
    if data.startswith(b'\xef\xbb\xbf'):
        data = data[3:]
    try:
        text = data.decode('utf-8')
    except UnicodeDecodeError:
        text = data.decode('latin-1')
    return text.replace('\r\n', '\n').replace('\r', '\n').rstrip('\n')


def extract(text, start, end):
    """From the line holding `start` to the end of the paragraph holding `end`."""
    first = text.find(start)
    if first < 0:
        raise NoticeError(f'"{start}" not found')
    first = text.rfind('\n', 0, first) + 1
    last = text.find(end, first)
    if last < 0:
        raise NoticeError(f'"{end}" not found after "{start}"')
    paragraph_end = text.find('\n\n', last)
    return text[first:paragraph_end if paragraph_end >= 0 else len(text)].rstrip('\n')


def qt_components(qt_source):
    """Every component of the qt_attribution.json files: [(folder, fields)]."""
    found = []
    for path in sorted(Path(qt_source).rglob('qt_attribution.json')):
        data = json.loads(path.read_text(encoding='utf-8'), strict=False)
        for fields in data if isinstance(data, list) else [data]:
            found.append((path.parent, fields))
    if not found:
        raise NoticeError(f'no qt_attribution.json under {qt_source}')
    return found


def qt_features(qt_prefix):
    """{feature: bool} from the built Qt's configuration headers."""
    features = {}
    define = re.compile(r'^#define QT_FEATURE_(\w+) (-?1)\s*$', re.M)
    for header in Path(qt_prefix).rglob('*.h'):
        if re.fullmatch(r'qconfig(_p)?\.h|qt\w+-config(_p)?\.h', header.name):
            for name, value in define.findall(header.read_text(encoding='utf-8', errors='replace')):
                features[name] = value == '1'
    if not features:
        raise NoticeError(f'no Qt configuration headers (qconfig.h, qt*-config.h) under {qt_prefix}')
    return features


def holds(condition, features):
    """Whether `condition` (feature names, and, or, not, parentheses, true) holds."""
    tokens = re.findall(r'\(|\)|[A-Za-z_][A-Za-z0-9_]*|\S', condition)
    python = []
    for token in tokens:
        if token in ('and', 'or', 'not', '(', ')'):
            python.append(token)
        elif token == 'true':
            python.append('True')
        elif re.fullmatch(r'[A-Za-z_]\w*', token):
            if token not in features:
                raise NoticeError(f'the built Qt has no feature "{token}" (in "{condition}")')
            python.append('True' if features[token] else 'False')
        else:
            raise NoticeError(f'"{token}" in the condition "{condition}"')
    try:
        return bool(eval(' '.join(python), {'__builtins__': {}}, {}))
    except SyntaxError as error:
        raise NoticeError(f'the condition "{condition}" does not parse') from error


def select_components(components, table, features, shipped):
    """(included [(folder, fields)], left out [(fields, reason)])."""
    included, left_out = [], []
    ids = set()
    for folder, fields in components:
        cid = fields.get('Id', '')
        ids.add(cid)
        rule = table.get(cid)
        if rule is None:
            raise NoticeError(f'Qt component "{cid}" ({folder}) is neither listed nor left out with a reason in notices.json')
        if 'out' in rule:
            if not rule['out'].strip():
                raise NoticeError(f'Qt component "{cid}" is left out without a reason')
            left_out.append((fields, rule['out']))
        elif rule.get('in') not in shipped:
            left_out.append((fields, f'位于 {rule.get("in")}，本发布不含该文件'))
        elif not holds(rule.get('when', ''), features):
            left_out.append((fields, f'本配置未编入（条件：{rule["when"]}）'))
        else:
            included.append((folder, fields))
    stale = sorted(set(table) - ids)
    if stale:
        raise NoticeError(f'notices.json names Qt components the source does not have: {", ".join(stale)}')
    return included, left_out


def shipped_files(stage):
    """The release folder's programs, libraries and catalogues, as paths in it."""
    return sorted(p.relative_to(stage).as_posix() for p in Path(stage).rglob('*')
                  if p.is_file() and p.suffix.lower() in SHIPPED_KINDS)


def qt_files(qt_source, qt_prefix, shipped):
    """The shipped files that are DLLs of the built Qt's own modules and plugins:
    named by the prefix's CMake target files (Qt6*Targets-release.cmake), of a
    module or plugin the qtbase source defines."""
    defined = set()
    for cmakelists in Path(qt_source, 'src').rglob('CMakeLists.txt'):
        defined.update(re.findall(r'qt_internal_add_(?:module|plugin)\(\s*(\w+)',
                                  cmakelists.read_text(encoding='utf-8', errors='replace')))
    located = re.compile(r'set_target_properties\(Qt6::(\w+) PROPERTIES[^)]*?'
                         r'IMPORTED_LOCATION_RELEASE "\$\{_IMPORT_PREFIX\}/([^"]+)"')
    own = set()
    for targets in Path(qt_prefix, 'lib', 'cmake').rglob('Qt6*Targets-release.cmake'):
        for name, location in located.findall(targets.read_text(encoding='utf-8', errors='replace')):
            # Qt writes some locations as "./plugins/…".
            location = posixpath.normpath(location)
            if name in defined:
                own.add(location.split('/', 1)[1] if location.startswith('plugins/') else location.rsplit('/', 1)[-1])
    return [rel for rel in shipped if rel in own]


def uncovered(shipped, entries, qt_own):
    """The shipped files no entry names."""
    named = []
    for entry in entries:
        for pattern in entry['files']:
            named.extend(qt_own if pattern == 'qt' else [pattern])
    return [f for f in shipped if not any(fnmatch.fnmatchcase(f.lower(), p.lower()) for p in named)]


def entry_text(entry, qt_source, substitute):
    lines = [substitute(line) for line in entry.get('text', [])]
    for source in entry.get('text_files', []):
        path = Path(qt_source) / source['qt_source'] if 'qt_source' in source else Path(source['path'])
        text = read_text(path)
        if 'from' in source:
            text = extract(text, source['from'], source['to'])
        lines.extend(['', text])
    return '\n'.join(lines)


def component_text(folder, fields, extra_licence_files):
    head = fields.get('Name', fields.get('Id', ''))
    if fields.get('Version'):
        head += ' ' + fields['Version']
    lines = [head]
    for key, label in (('Homepage', '主页'), ('QtUsage', '在 Qt 中的用途'), ('License', '许可'),
                       ('LicenseId', 'SPDX')):
        if fields.get(key):
            lines.append(f'{label}：{" ".join(fields[key].split())}')
    if fields.get('Copyright'):
        lines += ['版权：', fields['Copyright'].strip()]
    if fields.get('CopyrightFile'):
        lines += ['版权：', read_text(folder / fields['CopyrightFile'])]
    names = fields.get('LicenseFiles') or ([fields['LicenseFile']] if fields.get('LicenseFile') else [])
    for name in list(names) + list(extra_licence_files):
        lines += ['', f'—— {name} ——', read_text(folder / name)]
    return '\n'.join(lines)


def render(version, credits, entries, included, left_out, licences, qt_source, substitute, licence_files):
    rule = '=' * 72
    out = [f'VestrelNTP {version} 第三方软件许可', rule,
           '本文件在制作发布时由 Qt 源码中的 qt_attribution.json 与我们的清单自动生成，'
           '列出随本软件提供的每个程序、库与翻译文件的版权声明和许可条款。', '']
    out += credits
    section = 0
    for entry in entries:
        section += 1
        out += ['', rule, f'第{section}部分　{substitute(entry["title"])}', rule, '',
                entry_text(entry, qt_source, substitute)]
    section += 1
    out += ['', rule, f'第{section}部分　Qt 中编入的第三方组件', rule]
    for folder, fields in included:
        out += ['', '-' * 72, component_text(folder, fields, licence_files.get(fields.get("Id"), []))]
    section += 1
    out += ['', rule, f'第{section}部分　Qt 源码中未编入本发布的第三方组件', rule, '']
    for fields, reason in left_out:
        out.append(f'{fields.get("Name", fields.get("Id"))}（{fields.get("Id")}）：{reason}')
    section += 1
    out += ['', rule, f'第{section}部分　许可证全文', rule]
    for licence in licences:
        text = read_text(licence['path'])
        if 'from' in licence:
            text = extract(text, licence['from'], licence['to'])
        out += ['', '-' * 72, licence['title'], '-' * 72, '', text]
    return '\n'.join(out) + '\n'


def write_notices(out_path, text):
    """UTF-8 with a byte-order mark and CRLF, as Notepad opens it; written whole or not at all."""
    data = b'\xef\xbb\xbf' + text.replace('\n', '\r\n').encode('utf-8')
    tmp = Path(str(out_path) + '.tmp')
    with open(tmp, 'wb') as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, out_path)


def make_notices(qt_source, qt_prefix, stage, version, table, substitutions):
    def substitute(line):
        for name, value in substitutions.items():
            line = line.replace(f'@{name}@', value)
        left = re.search(r'@[A-Z_]+@', line)
        if left:
            raise NoticeError(f'no value for {left.group(0)} (make-release.sh gives each with --substitute)')
        return line

    components = qt_components(qt_source)
    features = qt_features(qt_prefix)
    shipped = shipped_files(stage)
    qt_own = qt_files(qt_source, qt_prefix, shipped)
    included, left_out = select_components(components, table['qt_components'], features, set(shipped))
    missing = uncovered(shipped, table['entries'], qt_own)
    if missing:
        raise NoticeError('shipped without a notice (add an entry to notices.json): ' + ', '.join(missing))
    included_ids = {fields.get('Id') for _, fields in included}
    credits = [line for cid, line in table.get('credits', {}).items() if cid in included_ids]
    return render(version, credits, table['entries'], included, left_out, table['licences'], qt_source,
                  substitute, table.get('licence_files', {})), included, left_out


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--qt-source', required=True)
    parser.add_argument('--qt-prefix', required=True)
    parser.add_argument('--stage', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--table', default=str(Path(__file__).with_name('notices.json')))
    parser.add_argument('--substitute', action='append', default=[], metavar='NAME=VALUE')
    args = parser.parse_args(argv)
    substitutions = {'VERSION': args.version}
    substitutions.update(s.split('=', 1) for s in args.substitute)
    try:
        table = json.loads(Path(args.table).read_text(encoding='utf-8'))
        text, included, left_out = make_notices(args.qt_source, args.qt_prefix, args.stage, args.version,
                                                table, substitutions)
        write_notices(args.out, text)
    except (NoticeError, OSError, json.JSONDecodeError) as error:
        print(f'notices.py: {error}', file=sys.stderr)
        return 1
    print(f'Notices: {args.out} ({len(included)} Qt components in, {len(left_out)} left out with their reasons)')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
