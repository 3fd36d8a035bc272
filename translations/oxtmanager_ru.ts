<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>OXTClient::CClientConnection</name>
    <message>
        <source>Disconnected</source>
        <comment>ClientConnection</comment>
        <translation>Отключено</translation>
    </message>
    <message>
        <source>Connecting</source>
        <comment>ClientConnection</comment>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Connection error</source>
        <comment>ClientConnection</comment>
        <translation>Ошибка подключения</translation>
    </message>
    <message>
        <source>Reconnecting</source>
        <comment>ClientConnection</comment>
        <translation>Переподключение</translation>
    </message>
    <message>
        <source>Autorization</source>
        <comment>ClientConnection</comment>
        <translation>Авторизация</translation>
    </message>
    <message>
        <source>Connected</source>
        <comment>ClientConnection</comment>
        <translation>Подключено</translation>
    </message>
    <message>
        <source>No connection</source>
        <comment>ClientConnection</comment>
        <translation>Нет связи</translation>
    </message>
    <message>
        <source>Disconnecting</source>
        <comment>ClientConnection</comment>
        <translation>Отключение</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>Bool</comment>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <comment>Bool</comment>
        <translation>Нет</translation>
    </message>
    <message>
        <source>You can not make the connection. Connection with such host and port are already active.</source>
        <comment>ClientConnection</comment>
        <translation>Невозможно установить подключение. Подключение с таким адресом и портом уже активно.</translation>
    </message>
    <message>
        <source>Autorization failed. Connection will be disconnected.</source>
        <comment>ClientConnection</comment>
        <translation>Ошибка авторизации. Подключение будет разорвано.</translation>
    </message>
    <message>
        <source>Server disconnects.</source>
        <comment>ClientConnection</comment>
        <translation>Сервер разрывает подключение.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Please, wait...</source>
        <comment>ManagerWaitDialog</comment>
        <translation>Пожалуйста, подождите...</translation>
    </message>
    <message>
        <source>Wait timeout is expired.</source>
        <comment>ManagerWaitDialog</comment>
        <translation>Время ожидания истекло.</translation>
    </message>
    <message>
        <source>Update every %1 sec.</source>
        <comment>ClickingSlider</comment>
        <translation>Обновление каждые %1 сек.</translation>
    </message>
    <message>
        <source>For this time moment data is not available.</source>
        <comment>MediaPlayerWidget</comment>
        <translation>На этот момент времени данные отсутствуют.</translation>
    </message>
    <message>
        <source>Loading data from server...</source>
        <comment>MediaPlayerWidget</comment>
        <translation>Загрузка данных с сервера...</translation>
    </message>
    <message>
        <source>Unable to load data from server.</source>
        <comment>MediaPlayerWidget</comment>
        <translation>Невозможно загрузить данные с сервера.</translation>
    </message>
    <message>
        <source>Could not load data from server.</source>
        <comment>MediaPlayerWidget</comment>
        <translation>Не удалось загрузить данные с сервера.</translation>
    </message>
    <message>
        <source>Loading...</source>
        <comment>MediaPlayerWidget</comment>
        <translation>Загрузка...</translation>
    </message>
</context>
<context>
    <name>WidgetMediaNavigation</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
</context>
<context>
    <name>WidgetMediaSettings</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Usual</source>
        <translation>Обычная</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Скорость:</translation>
    </message>
    <message>
        <source>Brightness:</source>
        <translation>Яркость:</translation>
    </message>
    <message>
        <source>Contrast:</source>
        <translation>Контраст:</translation>
    </message>
    <message>
        <source>Hue:</source>
        <translation>Оттенок:</translation>
    </message>
    <message>
        <source>Saturation:</source>
        <translation>Насыщенность:</translation>
    </message>
</context>
<context>
    <name>WidgetWait</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
</context>
</TS>
