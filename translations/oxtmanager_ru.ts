<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Actions</name>
    <message>
        <source>Add connection...</source>
        <translation>Добавить подключение...</translation>
    </message>
    <message>
        <source>Change connection...</source>
        <translation>Изменить подключение...</translation>
    </message>
    <message>
        <source>Remove connection</source>
        <translation>Удалить подключение</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Подключить</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Отключить</translation>
    </message>
    <message>
        <source>Configurate connections...</source>
        <translation>Настроить подключения...</translation>
    </message>
    <message>
        <source>Audible alert at alarm</source>
        <translation>Звуковое оповещение при аварии</translation>
    </message>
    <message>
        <source>Directories...</source>
        <translation>Справочники...</translation>
    </message>
    <message>
        <source>Archive...</source>
        <translation>Архив...</translation>
    </message>
    <message>
        <source>Group brigade...</source>
        <translation>Группа бригад...</translation>
    </message>
    <message>
        <source>One brigade...</source>
        <translation>Одна бригада...</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Карта</translation>
    </message>
    <message>
        <source>Devices connections</source>
        <translation>Подключения приборов</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Архив</translation>
    </message>
    <message>
        <source>Trends</source>
        <translation>Тренды</translation>
    </message>
    <message>
        <source>Video archive...</source>
        <translation>Видеоархив...</translation>
    </message>
    <message>
        <source>Video panel...</source>
        <translation>Видеопанель...</translation>
    </message>
    <message>
        <source>Add device</source>
        <translation>Добавить прибор</translation>
    </message>
    <message>
        <source>Copy serial number</source>
        <translation>Копировать серийный номер</translation>
    </message>
    <message>
        <source>Users...</source>
        <translation>Пользователи...</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Настройки...</translation>
    </message>
    <message>
        <source>Check Update</source>
        <translation>Проверить обновление</translation>
    </message>
    <message>
        <source>Load archive from device</source>
        <translation>Загрузить архив прибора</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Видео</translation>
    </message>
    <message>
        <source>Directory</source>
        <translation>Справочник</translation>
    </message>
    <message>
        <source>Load OXT 3.0 - archive</source>
        <translation>Загрузить архив OXT 3.0</translation>
    </message>
    <message>
        <source>Load directories</source>
        <translation>Загрузить справочники</translation>
    </message>
    <message>
        <source>About program</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Help	F1</source>
        <translation>Справка	F1</translation>
    </message>
    <message>
        <source>Report about error</source>
        <translation>Сообщить об ошибке</translation>
    </message>
    <message>
        <source>Only main window</source>
        <translation>Только главное окно</translation>
    </message>
</context>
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
    <name>OXTCore::CClientDispatcher</name>
    <message>
        <source>The connection to the service was lost</source>
        <comment>ClientDispatcher</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Too many media files at once; the longest-waiting one is dropped</source>
        <comment>ClientDispatcher</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chunk %1 of the media file came out of order</source>
        <comment>ClientDispatcher</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The media file is larger than %1 bytes</source>
        <comment>ClientDispatcher</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The media file cannot be written: %1</source>
        <comment>ClientDispatcher</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no place for the media file</source>
        <comment>ClientDispatcher</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no connection to the service</source>
        <comment>ClientDispatcher</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OXTManagerMainWindow</name>
    <message>
        <source>OXTManager</source>
        <translation>OXTManager</translation>
    </message>
    <message>
        <source>Devices connections</source>
        <translation>Подключения приборов</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Карта</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Архив</translation>
    </message>
    <message>
        <source>Trends</source>
        <translation>Тренды</translation>
    </message>
    <message>
        <source>Servers connections</source>
        <translation>Подключения к серверам</translation>
    </message>
    <message>
        <source>KVT-80 connections (TCP Server)</source>
        <translation>Подключения КВТ-80 (TCP-сервер)</translation>
    </message>
    <message>
        <source>Server connection:</source>
        <translation>Подключение к серверу:</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Add connection</source>
        <comment>ConnectionsTree</comment>
        <translation>Добавить подключение</translation>
    </message>
    <message>
        <source>Change connection</source>
        <comment>ConnectionsTree</comment>
        <translation>Изменить подключение</translation>
    </message>
    <message>
        <source>Do you really want to remove the connection?</source>
        <comment>ConnectionsTree</comment>
        <translation>Вы действительно хотите удалить подключение?</translation>
    </message>
    <message>
        <source>Connection</source>
        <comment>FormAddChangeConnection</comment>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Not specified connection name.</source>
        <comment>FormAddChangeConnection</comment>
        <translation>Не указано имя подключения.</translation>
    </message>
    <message>
        <source>Not specified host.</source>
        <comment>FormAddChangeConnection</comment>
        <translation>Не указан хост.</translation>
    </message>
    <message>
        <source>Incorrect host.</source>
        <comment>FormAddChangeConnection</comment>
        <translation>Неверный хост.</translation>
    </message>
    <message>
        <source>Not specified login.</source>
        <comment>FormAddChangeConnection</comment>
        <translation>Не указан логин.</translation>
    </message>
    <message>
        <source>Not specified password.</source>
        <comment>FormAddChangeConnection</comment>
        <translation>Не указан пароль.</translation>
    </message>
    <message>
        <source>Confirm password is incorrect.</source>
        <comment>FormAddChangeConnection</comment>
        <translation>Подтверждение пароля неверно.</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>MessageBox</comment>
        <translation>Да</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>MessageBox</comment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>MessageBox</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Connect</source>
        <comment>ConnectionsConst</comment>
        <translation>Подключить</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <comment>ConnectionsConst</comment>
        <translation>Отключить</translation>
    </message>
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
        <source>The file became shorter while it was sent</source>
        <comment>ClientDispatcher</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time</source>
        <comment>ChannelChartConstants</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No available server connections</source>
        <comment>stdafx</comment>
        <translation>Нет доступных подключений к серверам</translation>
    </message>
    <message>
        <source>Connection name</source>
        <comment>ConnectionsConst</comment>
        <translation>Имя подключения</translation>
    </message>
    <message>
        <source>Connection state</source>
        <comment>ConnectionsConst</comment>
        <translation>Состояние подключения</translation>
    </message>
    <message>
        <source>Host</source>
        <comment>ConnectionsConst</comment>
        <translation>Хост</translation>
    </message>
    <message>
        <source>Port</source>
        <comment>ConnectionsConst</comment>
        <translation>Порт</translation>
    </message>
    <message>
        <source>Login</source>
        <comment>ConnectionsConst</comment>
        <translation>Логин</translation>
    </message>
    <message>
        <source>Automatic connection</source>
        <comment>ConnectionsConst</comment>
        <translation>Автоматическое подключение</translation>
    </message>
    <message>
        <source>Automatic reconnection</source>
        <comment>ConnectionsConst</comment>
        <translation>Автоматическое переподключение</translation>
    </message>
    <message>
        <source>Using</source>
        <comment>mainformoxtmanager</comment>
        <translation>Используется</translation>
    </message>
    <message>
        <source>Model</source>
        <comment>mainformoxtmanager</comment>
        <translation>Модель</translation>
    </message>
    <message>
        <source>Serial number</source>
        <comment>mainformoxtmanager</comment>
        <translation>Серийный номер</translation>
    </message>
    <message>
        <source>Network address</source>
        <comment>mainformoxtmanager</comment>
        <translation>Сетевой адрес</translation>
    </message>
    <message>
        <source>Confgurate connnection</source>
        <comment>mainformoxtmanager</comment>
        <translation>Настроить подключения</translation>
    </message>
    <message>
        <source>Enable audible alert at alarm thresholds</source>
        <comment>mainformoxtmanager</comment>
        <translation>Включить звуковое оповещение при превышении аварийных порогов</translation>
    </message>
    <message>
        <source>Directories</source>
        <comment>mainformoxtmanager</comment>
        <translation>Справочники</translation>
    </message>
    <message>
        <source>Archive</source>
        <comment>mainformoxtmanager</comment>
        <translation>Архив</translation>
    </message>
    <message>
        <source>Group brigade</source>
        <comment>mainformoxtmanager</comment>
        <translation>Группа бригад</translation>
    </message>
    <message>
        <source>One brigade</source>
        <comment>mainformoxtmanager</comment>
        <translation>Одна бригада</translation>
    </message>
    <message>
        <source>Show hide and deleted devices</source>
        <comment>mainformoxtmanager</comment>
        <translation>Показать скрытые и удалённые приборы</translation>
    </message>
    <message>
        <source>Devices connections</source>
        <comment>mainformoxtmanager</comment>
        <translation>Подключения приборов</translation>
    </message>
    <message>
        <source>Map</source>
        <comment>mainformoxtmanager</comment>
        <translation>Карта</translation>
    </message>
    <message>
        <source>Video archive</source>
        <comment>mainformoxtmanager</comment>
        <translation>Видеоархив</translation>
    </message>
    <message>
        <source>Video panel</source>
        <comment>mainformoxtmanager</comment>
        <translation>Видеопанель</translation>
    </message>
    <message>
        <source>Add device</source>
        <comment>mainformoxtmanager</comment>
        <translation>Добавить прибор</translation>
    </message>
    <message>
        <source>Copy serial number</source>
        <comment>mainformoxtmanager</comment>
        <translation>Копировать серийный номер</translation>
    </message>
    <message>
        <source>Users</source>
        <comment>mainformoxtmanager</comment>
        <translation>Пользователи</translation>
    </message>
    <message>
        <source>Settings</source>
        <comment>mainformoxtmanager</comment>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Check update</source>
        <comment>mainformoxtmanager</comment>
        <translation>Проверить обновление</translation>
    </message>
    <message>
        <source>Load archive from registrator</source>
        <comment>mainformoxtmanager</comment>
        <translation>Загрузить архив с регистратора</translation>
    </message>
    <message>
        <source>Load archive from the device</source>
        <comment>mainformoxtmanager</comment>
        <translation>Загрузить архив прибора</translation>
    </message>
    <message>
        <source>Load video from registrator</source>
        <comment>mainformoxtmanager</comment>
        <translation>Загрузить видео с регистратора</translation>
    </message>
    <message>
        <source>Load directory of registrator</source>
        <comment>mainformoxtmanager</comment>
        <translation>Загрузить каталог регистратора</translation>
    </message>
    <message>
        <source>Load archive OXT 3.0</source>
        <comment>mainformoxtmanager</comment>
        <translation>Загрузить архив OXT 3.0</translation>
    </message>
    <message>
        <source>Load directories</source>
        <comment>mainformoxtmanager</comment>
        <translation>Загрузить справочники</translation>
    </message>
    <message>
        <source>About program</source>
        <comment>mainformoxtmanager</comment>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>mainformoxtmanager</comment>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Report about error</source>
        <comment>mainformoxtmanager</comment>
        <translation>Сообщить об ошибке</translation>
    </message>
    <message>
        <source>When the program starts, the main window opens</source>
        <comment>mainformoxtmanager</comment>
        <translation>При запуске программы открывается главное окно</translation>
    </message>
    <message>
        <source>When the program starts, Trends opens</source>
        <comment>mainformoxtmanager</comment>
        <translation>При запуске программы открываются тренды</translation>
    </message>
    <message>
        <source>When the program starts, Archive opens</source>
        <comment>mainformoxtmanager</comment>
        <translation>При запуске программы открывается архив</translation>
    </message>
    <message>
        <source>Hide devices</source>
        <comment>Actions</comment>
        <translation>Скрыть приборы</translation>
    </message>
    <message>
        <source>Connections</source>
        <comment>Actions</comment>
        <translation>Подключения</translation>
    </message>
    <message>
        <source>Connections</source>
        <comment>mainformoxtmanager</comment>
        <translation>Подключения</translation>
    </message>
    <message>
        <source>KVT-80 connections (TCP Server)</source>
        <comment>Actions</comment>
        <translation>Подключения КВТ-80 (TCP-сервер)</translation>
    </message>
    <message>
        <source>KVT-80 connections (TCP Server)</source>
        <comment>mainformoxtmanager</comment>
        <translation>Подключения КВТ-80 (TCP-сервер)</translation>
    </message>
    <message>
        <source>Client</source>
        <comment>mainformoxtmanager</comment>
        <translation>Клиент</translation>
    </message>
    <message>
        <source>Start window</source>
        <comment>mainformoxtmanager</comment>
        <translation>Стартовое окно</translation>
    </message>
    <message>
        <source>View</source>
        <comment>mainformoxtmanager</comment>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Data</source>
        <comment>mainformoxtmanager</comment>
        <translation>Данные</translation>
    </message>
    <message>
        <source>Trends</source>
        <comment>mainformoxtmanager</comment>
        <translation>Тренды</translation>
    </message>
    <message>
        <source>Load data</source>
        <comment>mainformoxtmanager</comment>
        <translation>Загрузить данные</translation>
    </message>
    <message>
        <source>Load data from the registrator</source>
        <comment>mainformoxtmanager</comment>
        <translation>Загрузить данные с регистратора</translation>
    </message>
    <message>
        <source>Server</source>
        <comment>mainformoxtmanager</comment>
        <translation>Сервер</translation>
    </message>
    <message>
        <source>The data from %1
 was completely processed</source>
        <comment>mainformoxtmanager</comment>
        <translation>Данные из %1
 полностью обработаны</translation>
    </message>
    <message>
        <source>Warning</source>
        <comment>MessageBox</comment>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Local connection</source>
        <comment>mainformoxtmanager</comment>
        <translation>Локальное подключение</translation>
    </message>
    <message>
        <source>Incorrect password. Access denied.</source>
        <comment>ConnectionsConst</comment>
        <translation>Неверный пароль. Доступ запрещён.</translation>
    </message>
    <message>
        <source>Reconnect after %1 sec.</source>
        <comment>mainformoxtmanager</comment>
        <translation>Переподключение через %1 с.</translation>
    </message>
    <message>
        <source>attempt %1</source>
        <comment>mainformoxtmanager</comment>
        <translation>попытка %1</translation>
    </message>
    <message>
        <source>Connection &apos;%1&apos;: </source>
        <comment>mainformoxtmanager</comment>
        <translation>Подключение &apos;%1&apos;: </translation>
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
<context>
    <name>DialogConnectionConfirmPassword</name>
    <message>
        <source>Confirm password</source>
        <translation>Подтверждение пароля</translation>
    </message>
    <message>
        <source>Connection:</source>
        <translation>Подключение:</translation>
    </message>
    <message>
        <source>Action:</source>
        <translation>Действие:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>FormConnectionConfirmPassword</name>
    <message>
        <source>Connect</source>
        <translation>Подключить</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Отключить</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Изменить</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить</translation>
    </message>
</context>
<context>
    <name>DialogAddChangeConnection</name>
    <message>
        <source>Main parameters</source>
        <translation>Основные параметры</translation>
    </message>
    <message>
        <source>Connection name:</source>
        <translation>Имя подключения:</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Хост:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Login:</source>
        <translation>Логин:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>Confirm password:</source>
        <translation>Подтверждение пароля:</translation>
    </message>
    <message>
        <source>Ask password</source>
        <translation>Запрашивать пароль</translation>
    </message>
    <message>
        <source>Automatic connection</source>
        <translation>Автоматическое подключение</translation>
    </message>
    <message>
        <source>Automatic reconnection</source>
        <translation>Автоматическое переподключение</translation>
    </message>
    <message>
        <source>Additional Parameters</source>
        <translation>Дополнительные параметры</translation>
    </message>
    <message>
        <source>Reconnect timeout (sec.):</source>
        <translation>Таймаут переподключения (сек.):</translation>
    </message>
    <message>
        <source>Connection timeout (sec.):</source>
        <translation>Таймаут подключения (сек.):</translation>
    </message>
    <message>
        <source>Wait answer timeout (sec.):</source>
        <translation>Таймаут ожидания ответа (сек.):</translation>
    </message>
    <message>
        <source>Wait write data timeout (sec.):</source>
        <translation>Таймаут записи данных (сек.):</translation>
    </message>
    <message>
        <source>Attempts of resend data:</source>
        <translation>Попыток повторной отправки:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>DialogConnections</name>
    <message>
        <source>Connections</source>
        <translation>Подключения</translation>
    </message>
    <message>
        <source>Add...</source>
        <translation>Добавить...</translation>
    </message>
    <message>
        <source>Change...</source>
        <translation>Изменить...</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
</TS>
