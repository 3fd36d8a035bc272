<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ConnectionConstant</name>
    <message>
        <source>Failed to set baud rate and direction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to set parity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to set data bits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to set stop bits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to set flow control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to set request to send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to set data terminal ready</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OXTCore::CComConnection</name>
    <message>
        <source>No such port</source>
        <comment>ConnectionConstant</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>No information about connection</source>
        <comment>ConnectionConstant</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undefined type</source>
        <comment>OXTAccountsEnum</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Administrator (system type)</source>
        <comment>OXTAccountsEnum</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Guest (system type)</source>
        <comment>OXTAccountsEnum</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom type</source>
        <comment>OXTAccountsEnum</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add device</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change device location</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change device interview state</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit device parameters</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete device</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set time</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change device channels settings</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set codes</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call brigade</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit directories</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse archive</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse trends</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit users</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse KVT-80 connections (TCP Server)</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set server settings</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load data</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete data</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change codes</source>
        <comment>OperationHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel</source>
        <comment>CameraWidget</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>b.</source>
        <comment>CoreFunctions</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kb.</source>
        <comment>CoreFunctions</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mb.</source>
        <comment>CoreFunctions</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gb.</source>
        <comment>CoreFunctions</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brigade</source>
        <comment>KVT80ArchiveDataEnum</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work</source>
        <comment>KVT80ArchiveDataEnum</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Field</source>
        <comment>KVT80ArchiveDataEnum</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cluster</source>
        <comment>KVT80ArchiveDataEnum</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Well</source>
        <comment>KVT80ArchiveDataEnum</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KVT-80 model 7</source>
        <comment>SystemSingleton</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KVT-80 model 14</source>
        <comment>SystemSingleton</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Portable memory unit (PBP)</source>
        <comment>SystemSingleton</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video surveillance 10.XX</source>
        <comment>SystemSingleton</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video surveillance 11.XX</source>
        <comment>SystemSingleton</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM</source>
        <comment>SystemSingleton</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP/IP (TCP Server)</source>
        <comment>SystemSingleton</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP/IP (TCP Client)</source>
        <comment>SystemSingleton</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP/IP (TCP Client through receiver)</source>
        <comment>SystemSingleton</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SSH</source>
        <comment>SystemSingleton</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>API</source>
        <comment>SystemSingleton</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>R-7092</source>
        <comment>OXTStuffHolder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error with code &apos;%1&apos;</source>
        <comment>ConnectionConstant</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
