'''A stand-in for udisks2 on a test's own bus (a python-dbusmock template).

Parameters: "drives", a list of {"caminho": the path ResolveDevice knows, "nome": the object's
last element, "tamanho": Block.Size, "imagem": the file OpenDevice hands out, "recusa": OpenDevice
refuses as polkit does, "montado": "disco" (a file system on the drive itself mounted),
"particao" (one on its partition mounted) or "livre" (a partition, unmounted)}; "registro", a
file that gets one line "<mode> <flags>" per OpenDevice call.
'''

import os

import dbus
import dbusmock

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2/Manager'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True

BLOCO = 'org.freedesktop.UDisks2.Block'
PARTICAO = 'org.freedesktop.UDisks2.Partition'
SISTEMA = 'org.freedesktop.UDisks2.Filesystem'
RAIZ = '/org/freedesktop/UDisks2/block_devices/'


def montagens(montado):
    pontos = [dbus.ByteArray(b'/media/ps2\0')] if montado else []
    return {'MountPoints': dbus.Array(pontos, signature='ay')}


def abertura(drive, registro):
    def OpenDevice(_self, modo, opcoes):
        if registro:
            with open(registro, 'a', encoding='utf-8') as r:
                r.write(f'{modo} {int(opcoes.get("flags", 0))}\n')
        if drive.get('recusa'):
            raise dbus.exceptions.DBusException('Not authorized to perform operation',
                                                name='org.freedesktop.UDisks2.Error.NotAuthorized')
        with open(drive['imagem'], 'r+b') as f:
            return dbus.types.UnixFd(f)
    return OpenDevice


def load(mock, parameters):
    caminhos = {}
    blocos = []
    for drive in parameters.get('drives', []):
        objeto = RAIZ + drive['nome']
        mock.AddObject(objeto, BLOCO, {'Size': dbus.UInt64(drive['tamanho'])},
                       [('OpenDevice', 'sa{sv}', 'h', abertura(drive, parameters.get('registro')))])
        caminhos[drive['caminho']] = objeto
        blocos.append(objeto)
        montado = drive.get('montado')
        if montado == 'disco':
            dbusmock.get_object(objeto).AddProperties(SISTEMA, montagens(True))
        elif montado in ('particao', 'livre'):
            parte = objeto + '1'
            mock.AddObject(parte, BLOCO, {'Size': dbus.UInt64(drive['tamanho'] // 2)}, [])
            dbusmock.get_object(parte).AddProperties(PARTICAO, {'Table': dbus.ObjectPath(objeto)})
            dbusmock.get_object(parte).AddProperties(SISTEMA, montagens(montado == 'particao'))
            blocos.append(parte)

    def ResolveDevice(_self, espec, _opcoes):
        achado = caminhos.get(str(espec.get('path', '')))
        return dbus.Array([dbus.ObjectPath(achado)] if achado else [], signature='o')

    def GetBlockDevices(_self, _opcoes):
        return dbus.Array([dbus.ObjectPath(b) for b in blocos], signature='o')

    mock.AddMethods(MAIN_IFACE, [('ResolveDevice', 'a{sv}a{sv}', 'ao', ResolveDevice),
                                 ('GetBlockDevices', 'a{sv}', 'ao', GetBlockDevices)])
