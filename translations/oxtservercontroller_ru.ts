<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Actions</name>
    <message>
        <source>About...</source>
        <translation>О программе...</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Запустить</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Остановить</translation>
    </message>
    <message>
        <source>Information...</source>
        <translation>Информация...</translation>
    </message>
</context>
<context>
    <name>DialogAbout</name>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>OXTServerController::CServiceControllerTrayIcon</name>
    <message>
        <source>About</source>
        <comment>CServiceControllerTrayIcon</comment>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Exit</source>
        <comment>CServiceControllerTrayIcon</comment>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Start</source>
        <comment>CServiceControllerTrayIcon</comment>
        <translation>Запустить</translation>
    </message>
    <message>
        <source>Stop</source>
        <comment>CServiceControllerTrayIcon</comment>
        <translation>Остановить</translation>
    </message>
    <message>
        <source>Information</source>
        <comment>CServiceControllerTrayIcon</comment>
        <translation>Информация</translation>
    </message>
    <message>
        <source>OXT Server</source>
        <translation>OXT Сервер</translation>
    </message>
    <message>
        <source>OXT Server is running now.</source>
        <comment>CServiceControllerTrayIcon</comment>
        <translation>OXT Сервер запущен.</translation>
    </message>
    <message>
        <source>OXT Server is stopped.</source>
        <comment>CServiceControllerTrayIcon</comment>
        <translation>OXT Сервер остановлен.</translation>
    </message>
    <message>
        <source>Cannot start: no service unit is installed (OXTService -i installs one)</source>
        <comment>CServiceControllerTrayIcon</comment>
        <translation>Запустить нельзя: служба не установлена (её устанавливает OXTService -i)</translation>
    </message>
    <message>
        <source>Information</source>
        <comment>MessageBox</comment>
        <translation>Информация</translation>
    </message>
</context>
</TS>
