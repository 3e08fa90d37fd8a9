'''A session manager with inhibitor objects, for the inhibitor tests.

Parameters: {"inhibitors": [[app_id, flags], ...]}
'''
import dbus

BUS_NAME = 'org.gnome.SessionManager'
MAIN_OBJ = '/org/gnome/SessionManager'
MAIN_IFACE = 'org.gnome.SessionManager'
SYSTEM_BUS = False


def load(mock, parameters):
    paths = []
    for n, (app_id, flags) in enumerate(parameters.get('inhibitors', [])):
        path = f'/org/gnome/SessionManager/Inhibitor{n + 1}'
        mock.AddObject(path, 'org.gnome.SessionManager.Inhibitor', {}, [
            ('GetAppId', '', 's', f'ret = {app_id!r}'),
            ('GetFlags', '', 'u', f'ret = dbus.UInt32({int(flags)})'),
        ])
        paths.append(path)
    listed = ', '.join(f'dbus.ObjectPath({p!r})' for p in paths)
    mock.AddMethod(MAIN_IFACE, 'GetInhibitors', '', 'ao', f'ret = dbus.Array([{listed}], signature="o")')
