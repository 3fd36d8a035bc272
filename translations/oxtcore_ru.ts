<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ConnectionConstant</name>
    <message>
        <source>Failed to set baud rate and direction</source>
        <translation>Не удалось установить скорость и направление</translation>
    </message>
    <message>
        <source>Failed to set parity</source>
        <translation>Не удалось установить чётность</translation>
    </message>
    <message>
        <source>Failed to set data bits</source>
        <translation>Не удалось установить число бит данных</translation>
    </message>
    <message>
        <source>Failed to set stop bits</source>
        <translation>Не удалось установить число стоп-бит</translation>
    </message>
    <message>
        <source>Failed to set flow control</source>
        <translation>Не удалось установить управление потоком</translation>
    </message>
    <message>
        <source>Failed to set request to send</source>
        <translation>Не удалось установить сигнал RTS</translation>
    </message>
    <message>
        <source>Failed to set data terminal ready</source>
        <translation>Не удалось установить сигнал DTR</translation>
    </message>
</context>
<context>
    <name>OXTCore::CComConnection</name>
    <message>
        <source>No such port</source>
        <comment>ConnectionConstant</comment>
        <translation>Нет такого порта</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>No information about connection</source>
        <comment>ConnectionConstant</comment>
        <translation>Нет сведений о подключении</translation>
    </message>
    <message>
        <source>Undefined type</source>
        <comment>OXTAccountsEnum</comment>
        <translation>Неопределённый тип</translation>
    </message>
    <message>
        <source>Administrator (system type)</source>
        <comment>OXTAccountsEnum</comment>
        <translation>Администратор (системный тип)</translation>
    </message>
    <message>
        <source>Guest (system type)</source>
        <comment>OXTAccountsEnum</comment>
        <translation>Гость (системный тип)</translation>
    </message>
    <message>
        <source>Custom type</source>
        <comment>OXTAccountsEnum</comment>
        <translation>Пользовательский тип</translation>
    </message>
    <message>
        <source>Add device</source>
        <comment>OperationHolder</comment>
        <translation>Добавление устройства</translation>
    </message>
    <message>
        <source>Change device location</source>
        <comment>OperationHolder</comment>
        <translation>Изменение расположения устройства</translation>
    </message>
    <message>
        <source>Change device interview state</source>
        <comment>OperationHolder</comment>
        <translation>Изменение состояния опроса устройства</translation>
    </message>
    <message>
        <source>Edit device parameters</source>
        <comment>OperationHolder</comment>
        <translation>Изменение параметров устройства</translation>
    </message>
    <message>
        <source>Delete device</source>
        <comment>OperationHolder</comment>
        <translation>Удаление устройства</translation>
    </message>
    <message>
        <source>Set time</source>
        <comment>OperationHolder</comment>
        <translation>Установка времени</translation>
    </message>
    <message>
        <source>Change device channels settings</source>
        <comment>OperationHolder</comment>
        <translation>Изменение настроек каналов устройства</translation>
    </message>
    <message>
        <source>Set codes</source>
        <comment>OperationHolder</comment>
        <translation>Установка кодов</translation>
    </message>
    <message>
        <source>Call brigade</source>
        <comment>OperationHolder</comment>
        <translation>Вызов бригады</translation>
    </message>
    <message>
        <source>Edit directories</source>
        <comment>OperationHolder</comment>
        <translation>Редактирование справочников</translation>
    </message>
    <message>
        <source>Browse archive</source>
        <comment>OperationHolder</comment>
        <translation>Просмотр архива</translation>
    </message>
    <message>
        <source>Browse trends</source>
        <comment>OperationHolder</comment>
        <translation>Просмотр трендов</translation>
    </message>
    <message>
        <source>Edit users</source>
        <comment>OperationHolder</comment>
        <translation>Редактирование пользователей</translation>
    </message>
    <message>
        <source>Browse KVT-80 connections (TCP Server)</source>
        <comment>OperationHolder</comment>
        <translation>Просмотр подключений КВТ-80 (TCP-сервер)</translation>
    </message>
    <message>
        <source>Set server settings</source>
        <comment>OperationHolder</comment>
        <translation>Изменение настроек сервера</translation>
    </message>
    <message>
        <source>Load data</source>
        <comment>OperationHolder</comment>
        <translation>Загрузка данных</translation>
    </message>
    <message>
        <source>Delete data</source>
        <comment>OperationHolder</comment>
        <translation>Удаление данных</translation>
    </message>
    <message>
        <source>Change codes</source>
        <comment>OperationHolder</comment>
        <translation>Изменение кодов</translation>
    </message>
    <message>
        <source>Channel</source>
        <comment>CameraWidget</comment>
        <translation>Канал</translation>
    </message>
    <message>
        <source>b.</source>
        <comment>CoreFunctions</comment>
        <translation>б.</translation>
    </message>
    <message>
        <source>Kb.</source>
        <comment>CoreFunctions</comment>
        <translation>Кб.</translation>
    </message>
    <message>
        <source>Mb.</source>
        <comment>CoreFunctions</comment>
        <translation>Мб.</translation>
    </message>
    <message>
        <source>Gb.</source>
        <comment>CoreFunctions</comment>
        <translation>Гб.</translation>
    </message>
    <message>
        <source>Brigade</source>
        <comment>KVT80ArchiveDataEnum</comment>
        <translation>Бригада</translation>
    </message>
    <message>
        <source>Work</source>
        <comment>KVT80ArchiveDataEnum</comment>
        <translation>Работа</translation>
    </message>
    <message>
        <source>Field</source>
        <comment>KVT80ArchiveDataEnum</comment>
        <translation>Месторождение</translation>
    </message>
    <message>
        <source>Cluster</source>
        <comment>KVT80ArchiveDataEnum</comment>
        <translation>Куст</translation>
    </message>
    <message>
        <source>Well</source>
        <comment>KVT80ArchiveDataEnum</comment>
        <translation>Скважина</translation>
    </message>
    <message>
        <source>KVT-80 model 7</source>
        <comment>SystemSingleton</comment>
        <translation>КВТ-80 модель 7</translation>
    </message>
    <message>
        <source>KVT-80 model 14</source>
        <comment>SystemSingleton</comment>
        <translation>КВТ-80 модель 14</translation>
    </message>
    <message>
        <source>Portable memory unit (PBP)</source>
        <comment>SystemSingleton</comment>
        <translation>Переносной блок памяти (ПБП)</translation>
    </message>
    <message>
        <source>Video surveillance 10.XX</source>
        <comment>SystemSingleton</comment>
        <translation>Видеонаблюдение 10.XX</translation>
    </message>
    <message>
        <source>Video surveillance 11.XX</source>
        <comment>SystemSingleton</comment>
        <translation>Видеонаблюдение 11.XX</translation>
    </message>
    <message>
        <source>COM</source>
        <comment>SystemSingleton</comment>
        <translation>COM</translation>
    </message>
    <message>
        <source>TCP/IP (TCP Server)</source>
        <comment>SystemSingleton</comment>
        <translation>TCP/IP (TCP-сервер)</translation>
    </message>
    <message>
        <source>TCP/IP (TCP Client)</source>
        <comment>SystemSingleton</comment>
        <translation>TCP/IP (TCP-клиент)</translation>
    </message>
    <message>
        <source>TCP/IP (TCP Client through receiver)</source>
        <comment>SystemSingleton</comment>
        <translation>TCP/IP (TCP-клиент через приёмник)</translation>
    </message>
    <message>
        <source>SSH</source>
        <comment>SystemSingleton</comment>
        <translation>SSH</translation>
    </message>
    <message>
        <source>API</source>
        <comment>SystemSingleton</comment>
        <translation>API</translation>
    </message>
    <message>
        <source>R-7092</source>
        <comment>OXTStuffHolder</comment>
        <translation>R-7092</translation>
    </message>
    <message>
        <source>Error with code &apos;%1&apos;</source>
        <comment>ConnectionConstant</comment>
        <translation>Ошибка с кодом &apos;%1&apos;</translation>
    </message>
</context>
</TS>
