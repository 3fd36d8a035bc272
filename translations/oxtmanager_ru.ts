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
        <source>Version</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Версия</translation>
    </message>
    <message>
        <source>Serial number</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Серийный номер</translation>
    </message>
    <message>
        <source>Time of adding</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Время добавления</translation>
    </message>
    <message>
        <source>Device number</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Номер прибора</translation>
    </message>
    <message>
        <source>Time</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Время</translation>
    </message>
    <message>
        <source>Subdivision</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Подразделение</translation>
    </message>
    <message>
        <source>Brigade</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Бригада</translation>
    </message>
    <message>
        <source>Work</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Работа</translation>
    </message>
    <message>
        <source>Field</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Месторождение</translation>
    </message>
    <message>
        <source>Cluster</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Куст</translation>
    </message>
    <message>
        <source>Well</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Скважина</translation>
    </message>
    <message>
        <source>Latitude</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Широта</translation>
    </message>
    <message>
        <source>Longtitude</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Долгота</translation>
    </message>
    <message>
        <source>Archive size</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Размер архива</translation>
    </message>
    <message>
        <source>Archive load</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Заполнение архива</translation>
    </message>
    <message>
        <source>Channel</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Канал</translation>
    </message>
    <message>
        <source>Value</source>
        <comment>GraphicsItemIdentificationInfoBase</comment>
        <translation>Значение</translation>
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
