<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ChangeJournal</name>
    <message>
        <source>the project is not on the disk yet</source>
        <translation>проект ещё не записан на диск</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>The device</source>
        <comment>AddObject</comment>
        <translation>Устройство</translation>
    </message>
    <message>
        <source>its serial number is 0000000000000000, which belongs to no instrument</source>
        <comment>AddObject</comment>
        <translation>его серийный номер 0000000000000000, такого нет ни у одного прибора</translation>
    </message>
    <message>
        <source>its subdivision is not found or lies outside your subdivision, or it, or an object it holds, has the GUID of an object the project already holds</source>
        <comment>AddObject</comment>
        <translation>подразделение добавляемого объекта не найдено или лежит вне вашего подразделения, либо у добавляемого объекта или у объекта в нём GUID объекта, который в проекте уже есть</translation>
    </message>
    <message>
        <source>it is not the object the message should carry, its place is not found or lies outside your subdivision, or it takes a code that indicates an absence</source>
        <comment>AddObject</comment>
        <translation>это не тот объект, который должно нести сообщение, его место не найдено или лежит вне вашего подразделения, либо он занимает код, обозначающий отсутствие</translation>
    </message>
    <message>
        <source>it, or an object it holds, has the GUID of an object the project already holds</source>
        <comment>AddObject</comment>
        <translation>у добавляемого объекта или у объекта в нём GUID объекта, который в проекте уже есть</translation>
    </message>
    <message>
        <source>The subdivision</source>
        <comment>AddObject</comment>
        <translation>Подразделение</translation>
    </message>
    <message>
        <source>The brigade</source>
        <comment>AddObject</comment>
        <translation>Бригада</translation>
    </message>
    <message>
        <source>The work</source>
        <comment>AddObject</comment>
        <translation>Работа</translation>
    </message>
    <message>
        <source>The field</source>
        <comment>AddObject</comment>
        <translation>Месторождение</translation>
    </message>
    <message>
        <source>The cluster</source>
        <comment>AddObject</comment>
        <translation>Куст</translation>
    </message>
    <message>
        <source>The well</source>
        <comment>AddObject</comment>
        <translation>Скважина</translation>
    </message>
    <message>
        <source>%1 was not added: %2.</source>
        <comment>AddObject</comment>
        <translation>Не добавлено: %1 — %2.</translation>
    </message>
    <message>
        <source>The user</source>
        <comment>AddObject</comment>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>it has the GUID of an object the project already holds</source>
        <comment>AddObject</comment>
        <translation>у добавляемого объекта GUID объекта, который в проекте уже есть</translation>
    </message>
    <message>
        <source>%1 uploads of this connection run already</source>
        <comment>Upload</comment>
        <translation>у этого подключения уже идут загрузки: %1</translation>
    </message>
    <message>
        <source>%1 uploads of this account run already</source>
        <comment>Upload</comment>
        <translation>у этой учётной записи уже идут загрузки: %1</translation>
    </message>
    <message>
        <source>the service runs %1 uploads already</source>
        <comment>Upload</comment>
        <translation>в сервисе уже идут загрузки: %1</translation>
    </message>
    <message>
        <source>it gave way to an upload of an account that ran fewer</source>
        <comment>Upload</comment>
        <translation>она уступила место загрузке учётной записи, у которой их было меньше</translation>
    </message>
    <message>
        <source>the service cannot take another one now</source>
        <comment>Upload</comment>
        <translation>сервис сейчас не может принять ещё одну</translation>
    </message>
    <message>
        <source>it holds more than %1 bytes</source>
        <comment>Upload</comment>
        <translation>в ней больше %1 байт</translation>
    </message>
    <message>
        <source>a packet of it holds more than %1 bytes</source>
        <comment>Upload</comment>
        <translation>в одном её пакете больше %1 байт</translation>
    </message>
    <message>
        <source>it was begun again</source>
        <comment>Upload</comment>
        <translation>она начата заново</translation>
    </message>
    <message>
        <source>The login was refused: %1 sessions of this account are open already.</source>
        <comment>Login</comment>
        <translation>Вход отклонён: у этой учётной записи уже открыты сеансы: %1.</translation>
    </message>
    <message>
        <source>The upload of %1 was stopped: %2.</source>
        <comment>Upload</comment>
        <translation>Загрузка %1 остановлена: %2.</translation>
    </message>
    <message>
        <source>its file cannot be read on from where it is broken</source>
        <comment>Upload</comment>
        <translation>её файл нельзя прочитать дальше места, где он повреждён</translation>
    </message>
    <message>
        <source>the media archive refused its file</source>
        <comment>Upload</comment>
        <translation>медиаархив отказался принять её файл</translation>
    </message>
    <message>
        <source>its file could not be written</source>
        <comment>Upload</comment>
        <translation>её файл не удалось записать</translation>
    </message>
    <message>
        <source>more than %1 bytes of it waited to be read</source>
        <comment>Upload</comment>
        <translation>больше %1 байт её ждали чтения</translation>
    </message>
    <message>
        <source>more than %1 bytes of it waited for the packets before them</source>
        <comment>Upload</comment>
        <translation>больше %1 байт её ждали пакетов, идущих перед ними</translation>
    </message>
    <message>
        <source>nothing of it came for %1 s</source>
        <comment>Upload</comment>
        <translation>от неё ничего не приходило %1 с</translation>
    </message>
    <message>
        <source>Brigade</source>
        <comment>KVT80CodeType</comment>
        <translation>Бригада</translation>
    </message>
    <message>
        <source>Work</source>
        <comment>KVT80CodeType</comment>
        <translation>Работа</translation>
    </message>
    <message>
        <source>Field</source>
        <comment>KVT80CodeType</comment>
        <translation>Месторождение</translation>
    </message>
    <message>
        <source>Cluster</source>
        <comment>KVT80CodeType</comment>
        <translation>Куст</translation>
    </message>
    <message>
        <source>Well</source>
        <comment>KVT80CodeType</comment>
        <translation>Скважина</translation>
    </message>
    <message>
        <source>Serial number</source>
        <comment>TypeOfInformation</comment>
        <translation>Серийный номер</translation>
    </message>
    <message>
        <source>Archive request. %1 -&gt; %2</source>
        <comment>LogEvent</comment>
        <translation>Запрос архива. %1 -&gt; %2</translation>
    </message>
    <message>
        <source>Delete Archive. %1. Dates: %2</source>
        <comment>LogEvent</comment>
        <translation>Удаление архива. %1. Даты: %2</translation>
    </message>
    <message>
        <source>Change of the codes. Device: %1. Dates: %2
%5from %3
%6to   %4</source>
        <comment>LogEvent</comment>
        <translation>Изменение кодов. Прибор: %1. Даты: %2
%5с %3
%6на  %4</translation>
    </message>
    <message>
        <source>Disconnection</source>
        <comment>LogEvent</comment>
        <translation>Отключение</translation>
    </message>
    <message>
        <source>Connection</source>
        <comment>LogEvent</comment>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Start watching Trends. Device: %1, %2</source>
        <comment>LogEvent</comment>
        <translation>Начало наблюдения трендов. Прибор: %1, %2</translation>
    </message>
    <message>
        <source>Stop watching Trends. Device: %1, %2</source>
        <comment>LogEvent</comment>
        <translation>Окончание наблюдения трендов. Прибор: %1, %2</translation>
    </message>
    <message>
        <source>Initiated the start of the application...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Начат запуск приложения...</translation>
    </message>
    <message>
        <source>Loading description of channels for KVT-80...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Загрузка описания каналов КВТ-80...</translation>
    </message>
    <message>
        <source>Registration metatypes...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Регистрация метатипов...</translation>
    </message>
    <message>
        <source>Loading project data...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Загрузка данных проекта...</translation>
    </message>
    <message>
        <source>Loading archive data...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Загрузка архивных данных...</translation>
    </message>
    <message>
        <source>Starting dispatcher...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Запуск диспетчера...</translation>
    </message>
    <message>
        <source>Starting kernel manager...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Запуск менеджера ядер...</translation>
    </message>
    <message>
        <source>Starting KVT-80 TCP interaction manager...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Запуск менеджера TCP-взаимодействия с КВТ-80...</translation>
    </message>
    <message>
        <source>Starting database manager...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Запуск менеджера базы данных...</translation>
    </message>
    <message>
        <source>Starting database oracle manager...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Запуск менеджера базы данных Oracle...</translation>
    </message>
    <message>
        <source>Starting exist device kernels...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Запуск ядер существующих приборов...</translation>
    </message>
    <message>
        <source>Starting autosave timer...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Запуск таймера автосохранения...</translation>
    </message>
    <message>
        <source>Starting check media data timer...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Запуск таймера проверки медиаданных...</translation>
    </message>
    <message>
        <source>Application is working now!</source>
        <comment>ServerManagerMessages</comment>
        <translation>Приложение работает!</translation>
    </message>
    <message>
        <source>Initiated the stop of the application...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Начата остановка приложения...</translation>
    </message>
    <message>
        <source>Stopping autosave timer...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Остановка таймера автосохранения...</translation>
    </message>
    <message>
        <source>Stopping check media data timer...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Остановка таймера проверки медиаданных...</translation>
    </message>
    <message>
        <source>Stopping dispatcher...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Остановка диспетчера...</translation>
    </message>
    <message>
        <source>Deleting kernel manager...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Удаление менеджера ядер...</translation>
    </message>
    <message>
        <source>Deleting KVT-80 TCP interaction manager...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Удаление менеджера TCP-взаимодействия с КВТ-80...</translation>
    </message>
    <message>
        <source>Stopping database processing...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Остановка обработки базы данных...</translation>
    </message>
    <message>
        <source>Deleting database manager...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Удаление менеджера базы данных...</translation>
    </message>
    <message>
        <source>Stopping database Oracle processing...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Остановка обработки базы данных Oracle...</translation>
    </message>
    <message>
        <source>Deleting database Oracle manager...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Удаление менеджера базы данных Oracle...</translation>
    </message>
    <message>
        <source>Deleting dispatcher...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Удаление диспетчера...</translation>
    </message>
    <message>
        <source>Stopping and deleting threads...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Остановка и удаление потоков...</translation>
    </message>
    <message>
        <source>Saving project data...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Сохранение данных проекта...</translation>
    </message>
    <message>
        <source>Releasing singletons...</source>
        <comment>ServerManagerMessages</comment>
        <translation>Освобождение глобальных объектов...</translation>
    </message>
    <message>
        <source>Application is stopped!</source>
        <comment>ServerManagerMessages</comment>
        <translation>Приложение остановлено!</translation>
    </message>
    <message>
        <source>The codes of %1 of the device %2 were not changed: %3.</source>
        <comment>ChangeCodes</comment>
        <translation>Коды за %1 прибора %2 не изменены: %3.</translation>
    </message>
    <message>
        <source>the service holds no archive of that day</source>
        <comment>ChangeCodes</comment>
        <translation>на сервере нет архива за этот день</translation>
    </message>
    <message>
        <source>the stored day could not be read</source>
        <comment>ChangeCodes</comment>
        <translation>сохранённый день не удалось прочитать</translation>
    </message>
    <message>
        <source>the stored part of the day could not be read</source>
        <comment>ChangeCodes</comment>
        <translation>сохранённую часть дня не удалось прочитать</translation>
    </message>
    <message>
        <source>The archive of %1 - %2 was not reloaded: %3.</source>
        <comment>ReloadArchive</comment>
        <translation>Архив за %1 - %2 не перезагружен: %3.</translation>
    </message>
    <message>
        <source>the device keeps no archive of its own</source>
        <comment>ReloadArchive</comment>
        <translation>у устройства нет собственного архива</translation>
    </message>
    <message>
        <source>the instrument&apos;s archive has not been read yet</source>
        <comment>ReloadArchive</comment>
        <translation>архив прибора ещё не прочитан</translation>
    </message>
</context>
<context>
    <name>ServerDispatcher</name>
    <message>
        <source>The service refused the request: one of its texts is longer than %1 characters.</source>
        <translation>Служба отклонила запрос: один из его текстов длиннее %1 символов.</translation>
    </message>
    <message>
        <source>The change was made but could not be written to the disk (%1): the service keeps it once it has saved the project, and the other managers see it when they log in again.</source>
        <translation>Изменение внесено, но его не удалось записать на диск (%1): служба сохранит его вместе с проектом, а другие менеджеры увидят его, когда снова войдут в систему.</translation>
    </message>
    <message>
        <source>The service refused the change: it cannot keep it on its disk (%1).</source>
        <translation>Служба отклонила изменение: она не может сохранить его на своём диске (%1).</translation>
    </message>
</context>
</TS>
