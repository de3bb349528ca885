#!/usr/bin/env python3
"""notices.py on a small made-up Qt source, built Qt and release folder:
which components are in, which files are covered, what stops the release,
and the file's form (byte-order mark, CRLF)."""

import json
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import notices  # noqa: E402

COMPONENTS = {
    'src/3rdparty/zlib': {'Id': 'zlib', 'Name': 'Zlib', 'LicenseFile': 'LICENSE', 'License': 'zlib License'},
    'src/3rdparty/pcre2': [{'Id': 'pcre2', 'Name': 'PCRE2', 'LicenseFile': 'LICENCE'},
                           {'Id': 'pcre2-sljit', 'Name': 'sljit', 'LicenseFile': 'LICENCE-SLJIT'}],
    'src/3rdparty/libjpeg': {'Id': 'libjpeg', 'Name': 'LibJPEG', 'LicenseFiles': ['LICENSE']},
    'src/3rdparty/wasm': {'Id': 'vera_font', 'Name': 'Vera'},
}
TABLE = {
    'qt_components': {
        'zlib': {'in': 'Qt6Core.dll', 'when': 'not system_zlib'},
        'pcre2': {'in': 'Qt6Core.dll', 'when': 'regularexpression and not system_pcre2'},
        'pcre2-sljit': {'in': 'Qt6Core.dll', 'when': 'regularexpression and (not system_pcre2)'},
        'libjpeg': {'in': 'imageformats/qjpeg.dll', 'when': 'true'},
        'vera_font': {'out': '仅用于 WebAssembly'},
    },
    'credits': {'zlib': 'zlib credit line', 'libjpeg': 'jpeg credit line'},
    'entries': [
        {'title': 'Ours @VERSION@', 'files': ['app.exe'], 'text': ['@COPYRIGHT@']},
        {'title': 'Qt', 'files': ['qt'], 'text': ['LGPL-3']},
        {'title': 'Runtime', 'files': ['libstdc++-6.dll', 'translations/*.qm'],
         'text_files': [{'qt_source': 'LICENSES/RT.txt', 'from': 'START', 'to': 'END.'}]},
    ],
    'licences': [],
}
FEATURES = '#define QT_FEATURE_system_zlib -1\n#define QT_FEATURE_regularexpression 1\n'
SHIPPED = ['app.exe', 'Qt6Core.dll', 'libstdc++-6.dll', 'platforms/qwindows.dll', 'translations/x.qm',
           'guide.html']


class Fixture:
    def __init__(self, root, features=FEATURES, shipped=SHIPPED, table=TABLE):
        self.root = Path(root)
        self.source = self.root / 'qtbase'
        for folder, data in COMPONENTS.items():
            (self.source / folder).mkdir(parents=True)
            (self.source / folder / 'qt_attribution.json').write_text(json.dumps(data))
            for name in ('LICENSE', 'LICENCE', 'LICENCE-SLJIT'):
                (self.source / folder / name).write_text(f'{folder} {name} text\r\nsecond line\n')
        (self.source / 'src/corelib').mkdir(parents=True)
        (self.source / 'src/corelib/CMakeLists.txt').write_text('qt_internal_add_module(Core\n  SOURCES x)\n')
        (self.source / 'src/plugins/windows').mkdir(parents=True)
        (self.source / 'src/plugins/windows/CMakeLists.txt').write_text('qt_internal_add_plugin(QWindowsPlugin)\n')
        (self.source / 'LICENSES').mkdir()
        (self.source / 'LICENSES/RT.txt').write_text('before\n\nSTART here\nmiddle END.\nsame paragraph\n\nafter\n')
        self.prefix = self.root / 'qt'
        (self.prefix / 'include/QtCore/6.4.2/QtCore/private').mkdir(parents=True)
        (self.prefix / 'include/QtCore/6.4.2/QtCore/private/qtcore-config_p.h').write_text(features)
        (self.prefix / 'include/QtCore/qtcore-config.h').write_text('#define QT_FEATURE_system_pcre2 -1\n')
        # The DLLs the built Qt's target files name: two of qtbase (a plugin's
        # written as Qt 6.4 for Windows writes it, from "./"), one of another
        # Qt module installed into the same prefix.
        for target, dll in (('Core', 'bin/Qt6Core.dll'), ('QWindowsPlugin', './plugins/platforms/qwindows.dll'),
                            ('Charts', 'bin/Qt6Charts.dll')):
            (self.prefix / dll).parent.mkdir(parents=True, exist_ok=True)
            (self.prefix / dll).write_bytes(b'MZ')
            cmake = self.prefix / f'lib/cmake/Qt6{target}/Qt6{target}Targets-release.cmake'
            cmake.parent.mkdir(parents=True)
            cmake.write_text(f'set_target_properties(Qt6::{target} PROPERTIES\n'
                             f'  IMPORTED_IMPLIB_RELEASE "${{_IMPORT_PREFIX}}/lib/libQt6{target}.a"\n'
                             f'  IMPORTED_LOCATION_RELEASE "${{_IMPORT_PREFIX}}/{dll}"\n  )\n')
        (self.prefix / 'plugins/styles').mkdir(parents=True)
        (self.prefix / 'plugins/styles/qstandin.dll').write_bytes(b'MZ')  # in the prefix, of no target
        self.stage = self.root / 'stage'
        for rel in shipped:
            (self.stage / rel).parent.mkdir(parents=True, exist_ok=True)
            (self.stage / rel).write_bytes(b'x')
        self.table = table

    def make(self):
        return notices.make_notices(self.source, self.prefix, self.stage, '1.2.3', self.table,
                                    {'VERSION': '1.2.3', 'COPYRIGHT': 'Copyright © 2026 Vestrel'})


def changed_table(**changes):
    table = json.loads(json.dumps(TABLE))
    for key, value in changes.items():
        if value is None:
            del table['qt_components'][key]
        else:
            table['qt_components'][key] = value
    return table


class NoticesTest(unittest.TestCase):
    def test_components_in_and_out(self):
        with tempfile.TemporaryDirectory() as tmp:
            text, included, left_out = Fixture(tmp).make()
        self.assertEqual([f['Id'] for _, f in included], ['pcre2', 'pcre2-sljit', 'zlib'])
        reasons = {f['Id']: reason for f, reason in left_out}
        self.assertIn('imageformats/qjpeg.dll', reasons['libjpeg'])  # not shipped
        self.assertEqual(reasons['vera_font'], '仅用于 WebAssembly')
        self.assertIn('src/3rdparty/zlib LICENSE text\nsecond line', text)
        self.assertIn('zlib credit line', text)
        self.assertNotIn('jpeg credit line', text)
        self.assertIn('Ours 1.2.3', text)
        self.assertIn('Copyright © 2026 Vestrel', text)
        self.assertIn('START here\nmiddle END.\nsame paragraph', text)
        self.assertNotIn('after', text)

    def test_a_feature_turned_off_leaves_the_component_out(self):
        with tempfile.TemporaryDirectory() as tmp:
            _, included, left_out = Fixture(tmp, FEATURES.replace('system_zlib -1', 'system_zlib 1')).make()
        self.assertNotIn('zlib', [f['Id'] for _, f in included])
        self.assertIn('not system_zlib', dict((f['Id'], r) for f, r in left_out)['zlib'])

    def test_what_stops_the_release(self):
        cases = [
            ('a stand-in DLL', {'shipped': SHIPPED + ['stand-in.dll']}, 'stand-in.dll'),
            ('a DLL dropped into Qt\'s plugins', {'shipped': SHIPPED + ['styles/qstandin.dll']},
             'styles/qstandin.dll'),
            ('a DLL of a Qt module outside qtbase', {'shipped': SHIPPED + ['Qt6Charts.dll']}, 'Qt6Charts.dll'),
            ('a catalogue in the wrong place', {'shipped': SHIPPED + ['x.qm']}, 'x.qm'),
            ('a console program', {'shipped': SHIPPED + ['app.com']}, 'app.com'),
            ('a component not in the table', {'table': changed_table(zlib=None)}, '"zlib"'),
            ('a component left out without a reason', {'table': changed_table(vera_font={'out': ' '})},
             'without a reason'),
            ('a component the source lacks', {'table': changed_table(gone={'out': 'x'})}, 'gone'),
            ('a feature the built Qt lacks', {'table': changed_table(zlib={'in': 'Qt6Core.dll', 'when': 'zlibb'})},
             '"zlibb"'),
            ('a condition that does not parse',
             {'table': changed_table(zlib={'in': 'Qt6Core.dll', 'when': 'not and'})}, 'does not parse'),
            ('a placeholder without a value',
             {'table': dict(TABLE, entries=TABLE['entries'] + [{'title': 'x', 'files': [], 'text': ['@NOPE@']}])},
             '@NOPE@'),
            ('a condition with code in it',
             {'table': changed_table(zlib={'in': 'Qt6Core.dll', 'when': '__import__("os")'})}, '__import__'),
        ]
        for name, changes, named in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                with self.assertRaises(notices.NoticeError) as raised:
                    Fixture(tmp, **changes).make()
                self.assertIn(named, str(raised.exception))

    def test_the_file_as_written(self):
        with tempfile.TemporaryDirectory() as tmp:
            fixture = Fixture(tmp)
            out = Path(tmp) / '第三方软件许可.txt'
            status = notices.main(['--qt-source', str(fixture.source), '--qt-prefix', str(fixture.prefix),
                                   '--stage', str(fixture.stage), '--version', '1.2.3', '--out', str(out),
                                   '--substitute', 'COPYRIGHT=Copyright © 2026 Vestrel',
                                   '--table', str(self.write_table(tmp))])
            self.assertEqual(status, 0)
            data = out.read_bytes()
            self.assertTrue(data.startswith(b'\xef\xbb\xbf'))
            self.assertNotIn(b'\n', data.replace(b'\r\n', b''))
            self.assertIn('第三方软件许可'.encode(), data)
            (fixture.stage / 'stand-in.dll').write_bytes(b'x')
            out.unlink()
            self.assertEqual(notices.main(['--qt-source', str(fixture.source), '--qt-prefix', str(fixture.prefix),
                                           '--stage', str(fixture.stage), '--version', '1.2.3', '--out', str(out),
                                           '--substitute', 'COPYRIGHT=Copyright © 2026 Vestrel',
                                           '--table', str(self.write_table(tmp))]), 1)
            self.assertFalse(out.exists())

    @staticmethod
    def write_table(tmp):
        path = Path(tmp) / 'table.json'
        path.write_text(json.dumps(TABLE))
        return path


if __name__ == '__main__':
    unittest.main()
