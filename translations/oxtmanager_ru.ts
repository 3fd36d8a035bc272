<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>OXTGui::COXTManagerMainForm</name>
    <message>
        <source>No program to show the manual was found. Install a PDF viewer to read it.</source>
        <translation>Не найдена программа для просмотра руководства. Чтобы прочитать его, установите программу просмотра PDF.</translation>
    </message>
    <message>
        <source>File is not found</source>
        <translation>Файл не найден</translation>
    </message>
</context>
<context>
    <name>Actions</name>
    <message>
        <source>Change device...</source>
        <translation>Изменить устройство...</translation>
    </message>
    <message>
        <source>Add subdivsion...</source>
        <translation>Добавить подразделение...</translation>
    </message>
    <message>
        <source>Change subdivsion...</source>
        <translation>Изменить подразделение...</translation>
    </message>
    <message>
        <source>Move subdivsion</source>
        <translation>Переместить подразделение</translation>
    </message>
    <message>
        <source>Remove subdivsion</source>
        <translation>Удалить подразделение</translation>
    </message>
    <message>
        <source>Add brigade...</source>
        <translation>Добавить бригаду...</translation>
    </message>
    <message>
        <source>Change brigade...</source>
        <translation>Изменить бригаду...</translation>
    </message>
    <message>
        <source>Copy brigade...</source>
        <translation>Копировать бригаду...</translation>
    </message>
    <message>
        <source>Move brigade...</source>
        <translation>Переместить бригаду...</translation>
    </message>
    <message>
        <source>Remove brigade</source>
        <translation>Удалить бригаду</translation>
    </message>
    <message>
        <source>Add work...</source>
        <translation>Добавить работу...</translation>
    </message>
    <message>
        <source>Change work...</source>
        <translation>Изменить работу...</translation>
    </message>
    <message>
        <source>Copy work...</source>
        <translation>Копировать работу...</translation>
    </message>
    <message>
        <source>Move work...</source>
        <translation>Переместить работу...</translation>
    </message>
    <message>
        <source>Remove work</source>
        <translation>Удалить работу</translation>
    </message>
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
    <message>
        <source>Legend</source>
        <translation>Легенда</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Во весь экран</translation>
    </message>
    <message>
        <source>Sort by code</source>
        <translation>Сортировать по коду</translation>
    </message>
    <message>
        <source>Sort by name</source>
        <translation>Сортировать по имени</translation>
    </message>
    <message>
        <source>Show all works</source>
        <translation>Показать все работы</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>In file</source>
        <translation>В файл</translation>
    </message>
    <message>
        <source>Export (brigade)</source>
        <translation>Экспорт (бригада)</translation>
    </message>
    <message>
        <source>Export (device)</source>
        <translation>Экспорт (прибор)</translation>
    </message>
    <message>
        <source>On server</source>
        <translation>На сервер</translation>
    </message>
    <message>
        <source>Load archive OXT 3.0</source>
        <translation>Загрузить архив OXT 3.0</translation>
    </message>
    <message>
        <source>Analysis of productivity</source>
        <translation>Анализ производительности</translation>
    </message>
    <message>
        <source>Event search</source>
        <translation>Поиск событий</translation>
    </message>
    <message>
        <source>Change codes</source>
        <translation>Изменить коды</translation>
    </message>
    <message>
        <source>Reload data</source>
        <translation>Перезагрузить данные</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>Add device...</source>
        <translation>Добавить прибор...</translation>
    </message>
    <message>
        <source>Properties...</source>
        <translation>Свойства...</translation>
    </message>
    <message>
        <source>Interview</source>
        <translation>Опрос</translation>
    </message>
    <message>
        <source>Call brigade</source>
        <translation>Вызов бригады</translation>
    </message>
    <message>
        <source>Set codes...</source>
        <translation>Установить коды...</translation>
    </message>
    <message>
        <source>Set time...</source>
        <translation>Установить время...</translation>
    </message>
    <message>
        <source>Channels settings...</source>
        <translation>Настройки каналов...</translation>
    </message>
    <message>
        <source>Clear data</source>
        <translation>Очистить данные</translation>
    </message>
    <message>
        <source>Hidden</source>
        <translation>Скрытый</translation>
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
        <source>Add geographic coordinates...</source>
        <translation>Добавить географические координаты...</translation>
    </message>
    <message>
        <source>Change geographic coordinates...</source>
        <translation>Изменить географические координаты...</translation>
    </message>
    <message>
        <source>Remove geographic coordinates</source>
        <translation>Удалить географические координаты</translation>
    </message>
    <message>
        <source>Add field...</source>
        <translation>Добавить месторождение...</translation>
    </message>
    <message>
        <source>Change field...</source>
        <translation>Изменить месторождение...</translation>
    </message>
    <message>
        <source>Remove field</source>
        <translation>Удалить месторождение</translation>
    </message>
    <message>
        <source>Add cluster...</source>
        <translation>Добавить куст...</translation>
    </message>
    <message>
        <source>Change cluster...</source>
        <translation>Изменить куст...</translation>
    </message>
    <message>
        <source>Remove cluster</source>
        <translation>Удалить куст</translation>
    </message>
    <message>
        <source>Add well...</source>
        <translation>Добавить скважину...</translation>
    </message>
    <message>
        <source>Change well...</source>
        <translation>Изменить скважину...</translation>
    </message>
    <message>
        <source>Remove well</source>
        <translation>Удалить скважину</translation>
    </message>
    <message>
        <source>Graphics settings...</source>
        <translation>Настройки графики...</translation>
    </message>
    <message>
        <source>Redraw brigades by default</source>
        <translation>Перерисовать бригады по умолчанию</translation>
    </message>
    <message>
        <source>On the foreground</source>
        <translation>На передний план</translation>
    </message>
    <message>
        <source>On the background</source>
        <translation>На задний план</translation>
    </message>
    <message>
        <source>Add pixmap...</source>
        <translation>Добавить изображение...</translation>
    </message>
    <message>
        <source>Change pixmap...</source>
        <translation>Изменить изображение...</translation>
    </message>
    <message>
        <source>Remove pixmap</source>
        <translation>Удалить изображение</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
</context>
<context>
    <name>CChannelsChart</name>
    <message>
        <source>&quot;%1&quot; is not a number. Write the maximum value as %2.</source>
        <translation>«%1» — не число. Введите максимальное значение в виде %2.</translation>
    </message>
    <message>
        <source>The maximum value must be above the smallest value, %1.</source>
        <translation>Максимальное значение должно быть больше наименьшего значения, %1.</translation>
    </message>
    <message>
        <source>Legend location</source>
        <translation>Расположение легенды</translation>
    </message>
    <message>
        <source>Orientation of chart</source>
        <translation>Ориентация графика</translation>
    </message>
    <message>
        <source>Orientation markers</source>
        <translation>Ориентация маркеров</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>Values axis size</source>
        <translation>Размер оси значений</translation>
    </message>
    <message>
        <source>On top</source>
        <translation>Сверху</translation>
    </message>
    <message>
        <source>On bottom</source>
        <translation>Снизу</translation>
    </message>
    <message>
        <source>On left</source>
        <translation>Слева</translation>
    </message>
    <message>
        <source>On right</source>
        <translation>Справа</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Горизонтальная</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Вертикальная</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Стандартный</translation>
    </message>
    <message>
        <source>Narrow</source>
        <translation>Узкий</translation>
    </message>
</context>
<context>
    <name>DialogChannelsDisplaySettings</name>
    <message>
        <source>Display settings of channels</source>
        <translation>Настройки отображения каналов</translation>
    </message>
    <message>
        <source>Channel:</source>
        <translation>Канал:</translation>
    </message>
    <message>
        <source>Automatic adjustment</source>
        <translation>Автоматическая настройка</translation>
    </message>
    <message>
        <source>Maximum:</source>
        <translation>Максимум:</translation>
    </message>
    <message>
        <source>Minimum:</source>
        <translation>Минимум:</translation>
    </message>
    <message>
        <source>Major ticks count:</source>
        <translation>Число основных делений:</translation>
    </message>
    <message>
        <source>Medium ticks count:</source>
        <translation>Число средних делений:</translation>
    </message>
    <message>
        <source>Minor ticks count:</source>
        <translation>Число малых делений:</translation>
    </message>
    <message>
        <source>Axis</source>
        <translation>Ось</translation>
    </message>
    <message>
        <source>Color:</source>
        <translation>Цвет:</translation>
    </message>
    <message>
        <source>Select color...</source>
        <translation>Выбрать цвет...</translation>
    </message>
    <message>
        <source>Thickness:</source>
        <translation>Толщина:</translation>
    </message>
    <message>
        <source>Transparency:</source>
        <translation>Прозрачность:</translation>
    </message>
    <message>
        <source>Show line points</source>
        <translation>Показывать точки линии</translation>
    </message>
    <message>
        <source>Point symbol:</source>
        <translation>Символ точки:</translation>
    </message>
    <message>
        <source>Point symbol size:</source>
        <translation>Размер символа точки:</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Линия</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>DialogReport</name>
    <message>
        <source>Report about error</source>
        <translation>Сообщение об ошибке</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>DialogServerSettings</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Server connection:</source>
        <translation>Подключение к серверу:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Save configuration</source>
        <translation>Сохранить конфигурацию</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Обзор...</translation>
    </message>
    <message>
        <source>Autosave timeout (min.):</source>
        <translation>Интервал автосохранения (мин.):</translation>
    </message>
    <message>
        <source>Maximum count of backups:</source>
        <translation>Максимальное число резервных копий:</translation>
    </message>
    <message>
        <source>Autosave timeout (h.):</source>
        <translation>Интервал автосохранения (ч.):</translation>
    </message>
    <message>
        <source>Maximum size of journal for kernel objects statistic (Kb.):</source>
        <translation>Максимальный размер журнала статистики объектов ядра (КБ):</translation>
    </message>
    <message>
        <source>Maximum size of journal for check media archive (Kb.):</source>
        <translation>Максимальный размер журнала проверки медиаархива (КБ):</translation>
    </message>
    <message>
        <source>Write interview logs</source>
        <translation>Вести журналы опроса</translation>
    </message>
    <message>
        <source>Write extended logs about device interview</source>
        <translation>Вести расширенные журналы опроса приборов</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Timeout before new attempt to set listening port (sec.):</source>
        <translation>Пауза перед повторной попыткой открыть порт для прослушивания (с):</translation>
    </message>
    <message>
        <source>Wait answer timeout (sec.):</source>
        <translation>Время ожидания ответа (с):</translation>
    </message>
    <message>
        <source>Wait write data timeout (sec.):</source>
        <translation>Время ожидания записи данных (с):</translation>
    </message>
    <message>
        <source>Attempts of resend data:</source>
        <translation>Число повторных отправок данных:</translation>
    </message>
    <message>
        <source>Count of clients for one thread:</source>
        <translation>Число клиентов на один поток:</translation>
    </message>
    <message>
        <source>Maximum count of threads in kernel pool:</source>
        <translation>Максимальное число потоков в пуле ядра:</translation>
    </message>
    <message>
        <source>Count of connections for one thread:</source>
        <translation>Число подключений на один поток:</translation>
    </message>
    <message>
        <source>Maximum count of archive read blocks for one archive analize:</source>
        <translation>Максимальное число блоков чтения архива за один анализ архива:</translation>
    </message>
    <message>
        <source>Maximum count of get sector data request in one task:</source>
        <translation>Максимальное число запросов данных сектора в одной задаче:</translation>
    </message>
    <message>
        <source>Database path (local on server):</source>
        <translation>Путь к базе данных (локальный на сервере):</translation>
    </message>
    <message>
        <source>Maximum count of connections:</source>
        <translation>Максимальное число подключений:</translation>
    </message>
    <message>
        <source>Timeout before close connection (min.):</source>
        <translation>Время до закрытия подключения (мин.):</translation>
    </message>
    <message>
        <source>Save archive</source>
        <translation>Сохранять архив</translation>
    </message>
    <message>
        <source>Archive data from devices will be stored in the database for further viewing in the Archive form</source>
        <translation>Архивные данные приборов будут сохраняться в базе данных для последующего просмотра в форме «Архив»</translation>
    </message>
    <message>
        <source>Media archive path (local on server):</source>
        <translation>Путь к медиаархиву (локальный на сервере):</translation>
    </message>
    <message>
        <source>Maximum size of media arhive for one device (Mb.):</source>
        <translation>Максимальный размер медиаархива на один прибор (МБ):</translation>
    </message>
    <message>
        <source>Check media archive timeout (min.):</source>
        <translation>Интервал проверки медиаархива (мин.):</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Конфигурация</translation>
    </message>
    <message>
        <source>Journals</source>
        <translation>Журналы</translation>
    </message>
    <message>
        <source>Clients</source>
        <translation>Клиенты</translation>
    </message>
    <message>
        <source>Kernel</source>
        <translation>Ядро</translation>
    </message>
    <message>
        <source>KVT-80</source>
        <translation>КВТ-80</translation>
    </message>
    <message>
        <source>Database</source>
        <translation>База данных</translation>
    </message>
    <message>
        <source>MediaArchive</source>
        <translation>Медиаархив</translation>
    </message>
    <message>
        <source>Short-term backups</source>
        <translation>Краткосрочные резервные копии</translation>
    </message>
    <message>
        <source>Long-term backups</source>
        <translation>Долгосрочные резервные копии</translation>
    </message>
</context>
<context>
    <name>DialogUpdate</name>
    <message>
        <source>Checking update</source>
        <translation>Проверка обновлений</translation>
    </message>
    <message>
        <source>Verification of presence of updates</source>
        <translation>Проверка наличия обновлений</translation>
    </message>
    <message>
        <source>File download...</source>
        <translation>Загрузка файла...</translation>
    </message>
    <message>
        <source>Download new version</source>
        <translation>Загрузить новую версию</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>ManagerSettingsArchive</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>Time axis interval, min</source>
        <translation>Интервал оси времени, мин</translation>
    </message>
    <message>
        <source>Value axis size</source>
        <translation>Размер оси значений</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Стандартный</translation>
    </message>
    <message>
        <source>Narrow</source>
        <translation>Узкий</translation>
    </message>
    <message>
        <source>Legend</source>
        <translation>Легенда</translation>
    </message>
    <message>
        <source>On top</source>
        <translation>Сверху</translation>
    </message>
    <message>
        <source>On bottom</source>
        <translation>Снизу</translation>
    </message>
    <message>
        <source>On left</source>
        <translation>Слева</translation>
    </message>
    <message>
        <source>On right</source>
        <translation>Справа</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Ориентация</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Горизонтальная</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Вертикальная</translation>
    </message>
    <message>
        <source>Chart background</source>
        <translation>Фон графика</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Светлый</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Тёмный</translation>
    </message>
    <message>
        <source>Orientation of markers&apos; text</source>
        <translation>Ориентация текста маркеров</translation>
    </message>
    <message>
        <source>Alignment of markers&apos; text</source>
        <translation>Выравнивание маркеров</translation>
    </message>
    <message>
        <source>Adaptive</source>
        <translation>Адаптивное</translation>
    </message>
    <message>
        <source>Always right</source>
        <translation>Всегда справа</translation>
    </message>
    <message>
        <source>Font size of labels and markers</source>
        <translation>Шрифт подписей и маркеров</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Selected chart</source>
        <translation>Выбранный график</translation>
    </message>
    <message>
        <source>General — apply to all</source>
        <translation>Общие — применяются ко всем</translation>
    </message>
    <message>
        <source>Apply the settings of the selected chart to all</source>
        <translation>Применить настройки выбранного графика ко всем</translation>
    </message>
    <message>
        <source>Show legend</source>
        <translation>Показывать легенду</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Во весь экран</translation>
    </message>
</context>
<context>
    <name>ManagerSettingsSingleTrends</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>Time axis interval, min</source>
        <translation>Интервал оси времени, мин</translation>
    </message>
    <message>
        <source>Value axis size</source>
        <translation>Размер оси значений</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Стандартный</translation>
    </message>
    <message>
        <source>Narrow</source>
        <translation>Узкий</translation>
    </message>
    <message>
        <source>Legend</source>
        <translation>Легенда</translation>
    </message>
    <message>
        <source>On top</source>
        <translation>Сверху</translation>
    </message>
    <message>
        <source>On bottom</source>
        <translation>Снизу</translation>
    </message>
    <message>
        <source>On left</source>
        <translation>Слева</translation>
    </message>
    <message>
        <source>On right</source>
        <translation>Справа</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Ориентация</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Горизонтальная</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Вертикальная</translation>
    </message>
    <message>
        <source>Chart background</source>
        <translation>Фон графика</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Светлый</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Тёмный</translation>
    </message>
    <message>
        <source>Orientation of markers&apos; text</source>
        <translation>Ориентация текста маркеров</translation>
    </message>
    <message>
        <source>Alignment of markers&apos; text</source>
        <translation>Выравнивание маркеров</translation>
    </message>
    <message>
        <source>Adaptive</source>
        <translation>Адаптивное</translation>
    </message>
    <message>
        <source>Always right</source>
        <translation>Всегда справа</translation>
    </message>
    <message>
        <source>Font size of labels and markers</source>
        <translation>Шрифт подписей и маркеров</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>OXTClient::CClientConnectionHolder</name>
    <message>
        <source>Your account lacks the right &quot;%1&quot; on every connected server.</source>
        <comment>ConnectionHolder</comment>
        <translation>У вашей учётной записи нет права &quot;%1&quot; ни на одном подключённом сервере.</translation>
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
        <source>closed by the service, next try in %1 s</source>
        <comment>ClientConnection</comment>
        <translation>закрыто сервисом, следующая попытка через %1 с</translation>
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
    <name>OXTClient::CLinkWatch</name>
    <message>
        <source>The service sent nothing of its login answer for %1 s.</source>
        <translation>Служба ничего не присылала из ответа на вход %1 с.</translation>
    </message>
    <message>
        <source>The service has not answered for %1 s.</source>
        <translation>Служба не отвечает %1 с.</translation>
    </message>
</context>
<context>
    <name>OXTClient::CClientDispatcher</name>
    <message>
        <source>The connection to the service was lost</source>
        <comment>ClientDispatcher</comment>
        <translation>Связь со службой потеряна</translation>
    </message>
    <message>
        <source>Too many media files at once; the longest-waiting one is dropped</source>
        <comment>ClientDispatcher</comment>
        <translation>Слишком много медиафайлов одновременно; дольше всех ожидающий отброшен</translation>
    </message>
    <message>
        <source>Chunk %1 of the media file came out of order</source>
        <comment>ClientDispatcher</comment>
        <translation>Часть %1 медиафайла пришла не по порядку</translation>
    </message>
    <message>
        <source>The media file received is not the one asked for</source>
        <comment>ClientDispatcher</comment>
        <translation>Получен не тот медиафайл, который был запрошен</translation>
    </message>
    <message>
        <source>Chunk %1 of the media file is damaged</source>
        <comment>ClientDispatcher</comment>
        <translation>Часть %1 медиафайла повреждена</translation>
    </message>
    <message>
        <source>The media file is larger than %1 bytes</source>
        <comment>ClientDispatcher</comment>
        <translation>Медиафайл больше %1 байт</translation>
    </message>
    <message>
        <source>The media file cannot be written: %1</source>
        <comment>ClientDispatcher</comment>
        <translation>Не удаётся записать медиафайл: %1</translation>
    </message>
    <message>
        <source>There is no place for the media file</source>
        <comment>ClientDispatcher</comment>
        <translation>Нет места для медиафайла</translation>
    </message>
    <message>
        <source>There is no connection to the service</source>
        <comment>ClientDispatcher</comment>
        <translation>Нет связи со службой</translation>
    </message>
</context>
<context>
    <name>OXTGui::CFormConnectionsConfirmPassword</name>
    <message>
        <source>Password</source>
        <comment>FormConnectionsConfirmPassword</comment>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Connection:</source>
        <comment>FormConnectionsConfirmPassword</comment>
        <translation>Подключение:</translation>
    </message>
    <message>
        <source>Password:</source>
        <comment>FormConnectionsConfirmPassword</comment>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>Connect</source>
        <comment>FormConnectionsConfirmPassword</comment>
        <translation>Подключить</translation>
    </message>
</context>
<context>
    <name>OXTGui::CFormReport</name>
    <message>
        <source>(not configured)</source>
        <comment>FormReport</comment>
        <translation>(не задан)</translation>
    </message>
    <message>
        <source>If you noticed a program error, report about it to developers. It will help to eliminate software failures in the shortest possible time.

 It is possible to report about an error the following methods :
  1. To call by phone </source>
        <comment>FormReport</comment>
        <translation>Если вы заметили ошибку в программе, сообщите о ней разработчикам. Это поможет устранить сбои в работе программы в кратчайшие сроки.

 Сообщить об ошибке можно следующими способами:
  1. Позвонить по телефону </translation>
    </message>
    <message>
        <source>
  2. To send the e-mail with the description of the found error to the address </source>
        <comment>FormReport</comment>
        <translation>
  2. Отправить письмо с описанием найденной ошибки по адресу </translation>
    </message>
    <message>
        <source>

In case of the description of an error do not forget to specify the version of the program and an operating system installed on the computer. We remind that the version of this program - </source>
        <comment>FormReport</comment>
        <translation>

При описании ошибки не забудьте указать версию программы и операционную систему, установленную на компьютере. Напоминаем, что версия этой программы - </translation>
    </message>
</context>
<context>
    <name>OXTGui::CFormServerSettings</name>
    <message>
        <source>The path must be absolute: %1
No changes are sent to the server.</source>
        <translation>Путь должен быть абсолютным: %1
Изменения не отправлены на сервер.</translation>
    </message>
</context>
<context>
    <name>OXTGui::CFormUpdate</name>
    <message>
        <source>Network Error (code 3)</source>
        <comment>FormUpdate</comment>
        <translation>Ошибка сети (код 3)</translation>
    </message>
    <message>
        <source>Network Error (code 99)</source>
        <comment>FormUpdate</comment>
        <translation>Ошибка сети (код 99)</translation>
    </message>
    <message>
        <source>Error 203: File not found at the server</source>
        <comment>FormUpdate</comment>
        <translation>Ошибка 203: файл на сервере не найден</translation>
    </message>
    <message>
        <source>Error 440: Local file not open</source>
        <comment>FormUpdate</comment>
        <translation>Ошибка 440: локальный файл не открыт</translation>
    </message>
    <message>
        <source>Error 441: The downloaded file does not match the announced size and checksum</source>
        <comment>FormUpdate</comment>
        <translation>Ошибка 441: загруженный файл не совпадает с объявленными размером и контрольной суммой</translation>
    </message>
    <message>
        <source>Error 442: The update answer gives no size and checksum of the file</source>
        <comment>FormUpdate</comment>
        <translation>Ошибка 442: в ответе об обновлении нет размера и контрольной суммы файла</translation>
    </message>
    <message>
        <source>Error 443: The downloaded archive holds no installer</source>
        <comment>FormUpdate</comment>
        <translation>Ошибка 443: в загруженном архиве нет установщика</translation>
    </message>
    <message>
        <source>Error 444: No update server is set</source>
        <comment>FormUpdate</comment>
        <translation>Ошибка 444: сервер обновлений не задан</translation>
    </message>
    <message>
        <source>Error %1</source>
        <comment>FormUpdate</comment>
        <translation>Ошибка %1</translation>
    </message>
    <message>
        <source>Download new version</source>
        <comment>FormUpdate</comment>
        <translation>Загрузить новую версию</translation>
    </message>
    <message>
        <source>Verification of presence of updates</source>
        <comment>FormUpdate</comment>
        <translation>Проверка наличия обновлений</translation>
    </message>
    <message>
        <source>Install new version</source>
        <comment>FormUpdate</comment>
        <translation>Установить новую версию</translation>
    </message>
    <message>
        <source>The new version is available</source>
        <comment>FormUpdate</comment>
        <translation>Доступна новая версия</translation>
    </message>
    <message>
        <source>You use the latest version</source>
        <comment>FormUpdate</comment>
        <translation>Вы используете последнюю версию</translation>
    </message>
    <message>
        <source>The file is downloading...</source>
        <comment>FormUpdate</comment>
        <translation>Файл загружается...</translation>
    </message>
    <message>
        <source>The file was deleted. Check the antivirus settings</source>
        <comment>FormUpdate</comment>
        <translation>Файл был удалён. Проверьте настройки антивируса</translation>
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
    <name>DialogAddChangeStuff</name>
    <message>
        <source>Name:</source>
        <translation>Название:</translation>
    </message>
    <message>
        <source>Code:</source>
        <translation>Код:</translation>
    </message>
    <message>
        <source>Number:</source>
        <translation>Номер:</translation>
    </message>
    <message>
        <source>Standard time (min.):</source>
        <translation>Норма времени (мин.):</translation>
    </message>
    <message>
        <source>Parent Subdivision</source>
        <translation>Родительское подразделение</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Описание</translation>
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
    <name>QObject</name>
    <message>
        <source>Change the direction of the sectors</source>
        <comment>FormSingleTrends</comment>
        <translation>Изменить направление секторов</translation>
    </message>
    <message>
        <source>Not specified name.</source>
        <comment>DirectoriesConstants</comment>
        <translation>Не указано название.</translation>
    </message>
    <message>
        <source>Not specified code.</source>
        <comment>DirectoriesConstants</comment>
        <translation>Не указан код.</translation>
    </message>
    <message>
        <source>Not specified number.</source>
        <comment>DirectoriesConstants</comment>
        <translation>Не указан номер.</translation>
    </message>
    <message>
        <source>Brigade with code &apos;%1&apos; already exist.</source>
        <comment>DirectoriesConstants</comment>
        <translation>Бригада с кодом &apos;%1&apos; уже существует.</translation>
    </message>
    <message>
        <source>Work with code &apos;%1&apos; already exist.</source>
        <comment>DirectoriesConstants</comment>
        <translation>Работа с кодом &apos;%1&apos; уже существует.</translation>
    </message>
    <message>
        <source>Code</source>
        <comment>DirectoriesConstants</comment>
        <translation>Код</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>DirectoriesConstants</comment>
        <translation>Название</translation>
    </message>
    <message>
        <source>Description</source>
        <comment>DirectoriesConstants</comment>
        <translation>Описание</translation>
    </message>
    <message>
        <source>Change device</source>
        <comment>DevicesTree</comment>
        <translation>Изменение устройства</translation>
    </message>
    <message>
        <source>Brigades</source>
        <comment>SubdivisionsTree</comment>
        <translation>Бригады</translation>
    </message>
    <message>
        <source>Works</source>
        <comment>SubdivisionsTree</comment>
        <translation>Работы</translation>
    </message>
    <message>
        <source>Number/Standard time (min.)</source>
        <comment>SubdivisionsTree</comment>
        <translation>Номер/Норма времени (мин.)</translation>
    </message>
    <message>
        <source>Add subdivision</source>
        <comment>SubdivisionsTree</comment>
        <translation>Добавление подразделения</translation>
    </message>
    <message>
        <source>Change suddivision</source>
        <comment>SubdivisionsTree</comment>
        <translation>Изменение подразделения</translation>
    </message>
    <message>
        <source>Move suddivision</source>
        <comment>SubdivisionsTree</comment>
        <translation>Перемещение подразделения</translation>
    </message>
    <message>
        <source>Add brigade</source>
        <comment>SubdivisionsTree</comment>
        <translation>Добавление бригады</translation>
    </message>
    <message>
        <source>Add work</source>
        <comment>SubdivisionsTree</comment>
        <translation>Добавление работы</translation>
    </message>
    <message>
        <source>Change brigade</source>
        <comment>SubdivisionsTree</comment>
        <translation>Изменение бригады</translation>
    </message>
    <message>
        <source>Change work</source>
        <comment>SubdivisionsTree</comment>
        <translation>Изменение работы</translation>
    </message>
    <message>
        <source>You can not remove this subdivision, because your current authorization is related with this subdivision.</source>
        <comment>SubdivisionsTree</comment>
        <translation>Нельзя удалить это подразделение, так как ваша текущая учётная запись связана с этим подразделением.</translation>
    </message>
    <message>
        <source>You can not remove this subdivision, because there is device related with this subdivision.</source>
        <comment>SubdivisionsTree</comment>
        <translation>Нельзя удалить это подразделение, так как с ним связано устройство.</translation>
    </message>
    <message>
        <source>You can not remove this subdivision, because there is user related with this subdivision.</source>
        <comment>SubdivisionsTree</comment>
        <translation>Нельзя удалить это подразделение, так как с ним связан пользователь.</translation>
    </message>
    <message>
        <source>Do you really want to remove this subdivision? All child elements will be removed also!</source>
        <comment>SubdivisionsTree</comment>
        <translation>Вы действительно хотите удалить это подразделение? Все дочерние элементы также будут удалены!</translation>
    </message>
    <message>
        <source>Do you really want to remove this brigade?</source>
        <comment>SubdivisionsTree</comment>
        <translation>Вы действительно хотите удалить эту бригаду?</translation>
    </message>
    <message>
        <source>Do you really want to remove this work?</source>
        <comment>SubdivisionsTree</comment>
        <translation>Вы действительно хотите удалить эту работу?</translation>
    </message>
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
        <source>Left empty, the password is asked for when the service refuses the login.</source>
        <comment>FormAddChangeConnection</comment>
        <translation>Если оставить пароль пустым, он будет запрошен, когда сервер отклонит вход.</translation>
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
    </message>
    <message>
        <source>The file became shorter while it was sent</source>
        <comment>ClientDispatcher</comment>
        <translation>Файл стал короче во время отправки</translation>
    </message>
    <message>
        <source>Time</source>
        <comment>ChannelChartConstants</comment>
        <translation>Время</translation>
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
        <translation>Ис­поль­зу­ет­ся</translation>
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
        <source>Do you really want to delete device(s)?</source>
        <comment>FormDeleteDevice</comment>
        <translation>Вы действительно хотите удалить прибор(ы)?</translation>
    </message>
    <message>
        <source>Delete archive</source>
        <comment>FormDeleteDevice</comment>
        <translation>Удалить архив</translation>
    </message>
    <message>
        <source>Do you really want to restore device?</source>
        <comment>DeviceActionsFunctions</comment>
        <translation>Вы действительно хотите восстановить прибор?</translation>
    </message>
    <message>
        <source>Update rate:</source>
        <comment>mainformoxtmanager</comment>
        <translation>Частота обновления:</translation>
    </message>
    <message>
        <source>Filter of subdivisions:</source>
        <comment>mainformoxtmanager</comment>
        <translation>Фильтр подразделений:</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>mainformoxtmanager</comment>
        <translation>Справка</translation>
    </message>
    <message>
        <source>OXT Manager </source>
        <comment>mainformoxtmanager</comment>
        <translation>OXT Менеджер </translation>
    </message>
    <message>
        <source>The application which is responsible for remote control and configuring of operation the OXT Server and also for provision and data analysis, received from the instruments KVT-80. Application is a part of OXT System</source>
        <comment>mainformoxtmanager</comment>
        <translation>Приложение, отвечающее за удалённое управление и настройку работы OXT Сервера, а также за предоставление и анализ данных, полученных от приборов КВТ-80. Приложение входит в состав системы OXT</translation>
    </message>
    <message>
        <source>Archive</source>
        <comment>Actions</comment>
        <translation>Архив</translation>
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
    <message>
        <source>Insert code in directories!</source>
        <comment>HTMLStringFabric</comment>
        <translation>Внесите код в справочники!</translation>
    </message>
    <message>
        <source>Camera list</source>
        <comment>HTMLStringFabric</comment>
        <translation>Список камер</translation>
    </message>
    <message>
        <source>Signaling</source>
        <comment>HTMLStringFabric</comment>
        <translation>Сигнализация</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>HTMLStringFabric</comment>
        <translation>Норма</translation>
    </message>
    <message>
        <source>Limit value</source>
        <comment>HTMLStringFabric</comment>
        <translation>Предельное значение</translation>
    </message>
    <message>
        <source>Alarm value</source>
        <comment>HTMLStringFabric</comment>
        <translation>Аварийное значение</translation>
    </message>
    <message>
        <source>Excess</source>
        <comment>HTMLStringFabric</comment>
        <translation>Превышение</translation>
    </message>
    <message>
        <source>Exceeding limit values!</source>
        <comment>HTMLStringFabric</comment>
        <translation>Превышение предельных значений!</translation>
    </message>
    <message>
        <source>Exceeding alarm values!</source>
        <comment>HTMLStringFabric</comment>
        <translation>Превышение аварийных значений!</translation>
    </message>
    <message>
        <source>Archive size</source>
        <comment>HTMLStringFabric</comment>
        <translation>Размер архива</translation>
    </message>
    <message>
        <source>Archive load</source>
        <comment>HTMLStringFabric</comment>
        <translation>Заполнение архива</translation>
    </message>
    <message>
        <source>Brigade</source>
        <comment>HTMLStringFabric</comment>
        <translation>Бригада</translation>
    </message>
    <message>
        <source>Subdivision</source>
        <comment>HTMLStringFabric</comment>
        <translation>Подразделение</translation>
    </message>
    <message>
        <source>Work</source>
        <comment>HTMLStringFabric</comment>
        <translation>Работа</translation>
    </message>
    <message>
        <source>Field</source>
        <comment>HTMLStringFabric</comment>
        <translation>Месторождение</translation>
    </message>
    <message>
        <source>Field is not specify</source>
        <comment>HTMLStringFabric</comment>
        <translation>Месторождение не указано</translation>
    </message>
    <message>
        <source>Cluster</source>
        <comment>HTMLStringFabric</comment>
        <translation>Куст</translation>
    </message>
    <message>
        <source>Cluster is not specify</source>
        <comment>HTMLStringFabric</comment>
        <translation>Куст не указан</translation>
    </message>
    <message>
        <source>Well</source>
        <comment>HTMLStringFabric</comment>
        <translation>Скважина</translation>
    </message>
    <message>
        <source>Well is not specify</source>
        <comment>HTMLStringFabric</comment>
        <translation>Скважина не указана</translation>
    </message>
    <message>
        <source>Device connection</source>
        <comment>HTMLStringFabric</comment>
        <translation>Подключение прибора</translation>
    </message>
    <message>
        <source>GPS/GLONASS</source>
        <comment>HTMLStringFabric</comment>
        <translation>GPS/ГЛОНАСС</translation>
    </message>
    <message>
        <source>Video</source>
        <comment>HTMLStringFabric</comment>
        <translation>Видео</translation>
    </message>
    <message>
        <source>Server connection</source>
        <comment>HTMLStringFabric</comment>
        <translation>Подключение к серверу</translation>
    </message>
    <message>
        <source>Version</source>
        <comment>HTMLStringFabric</comment>
        <translation>Версия</translation>
    </message>
    <message>
        <source>Time of adding</source>
        <comment>HTMLStringFabric</comment>
        <translation>Время добавления</translation>
    </message>
    <message>
        <source>Serial number</source>
        <comment>HTMLStringFabric</comment>
        <translation>Серийный номер</translation>
    </message>
    <message>
        <source>Time</source>
        <comment>HTMLStringFabric</comment>
        <translation>Время</translation>
    </message>
    <message>
        <source>Device number</source>
        <comment>HTMLStringFabric</comment>
        <translation>Номер прибора</translation>
    </message>
    <message>
        <source>Channel</source>
        <comment>HTMLStringFabric</comment>
        <translation>Канал</translation>
    </message>
    <message>
        <source>Value</source>
        <comment>HTMLStringFabric</comment>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Channels - Sector %1</source>
        <comment>ManagerSettingsSingleTrends</comment>
        <translation>Каналы - Сектор %1</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Эллипс</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Прямоугольник</translation>
    </message>
    <message>
        <source>Diamond</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Ромб</translation>
    </message>
    <message>
        <source>Triangle pointing upwards</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Треугольник вершиной вверх</translation>
    </message>
    <message>
        <source>Triangle pointing downwards</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Треугольник вершиной вниз</translation>
    </message>
    <message>
        <source>Triangle pointing left</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Треугольник вершиной влево</translation>
    </message>
    <message>
        <source>Triangle pointing right</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Треугольник вершиной вправо</translation>
    </message>
    <message>
        <source>Cross</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Крест</translation>
    </message>
    <message>
        <source>Diagonal cross</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Косой крест</translation>
    </message>
    <message>
        <source>Horizontal line</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Горизонтальная линия</translation>
    </message>
    <message>
        <source>Vertical line</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Вертикальная линия</translation>
    </message>
    <message>
        <source>Star 1</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Звезда 1</translation>
    </message>
    <message>
        <source>Star 2</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Звезда 2</translation>
    </message>
    <message>
        <source>Hexagon</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Шестиугольник</translation>
    </message>
    <message>
        <source>No available channels</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Нет доступных каналов</translation>
    </message>
    <message>
        <source>Select color</source>
        <comment>CFormChannelsDisplaySettings</comment>
        <translation>Выбор цвета</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <comment>MessageBox</comment>
        <translation>Подтверждение</translation>
    </message>
    <message>
        <source>Changes are sent to the server.
1. Turn off the server
2. Move the database to the new folder
3. Turn on the server</source>
        <comment>CFormServerSettings</comment>
        <translation>Изменения отправлены на сервер.
1. Остановите сервер
2. Перенесите базу данных в новую папку
3. Запустите сервер</translation>
    </message>
    <message>
        <source>Changes are sent to the server.</source>
        <comment>CFormServerSettings</comment>
        <translation>Изменения отправлены на сервер.</translation>
    </message>
    <message>
        <source>Command are sent to the server.</source>
        <comment>CFormServerSettings</comment>
        <translation>Команда отправлена на сервер.</translation>
    </message>
    <message>
        <source>Browse</source>
        <comment>CFormServerSettings</comment>
        <translation>Обзор</translation>
    </message>
    <message>
        <source>Date</source>
        <comment>FormArchive</comment>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Settings</source>
        <comment>FormArchive</comment>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Print</source>
        <comment>FormArchive</comment>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Export to Excel</source>
        <comment>FormArchive</comment>
        <translation>Экспорт в Excel</translation>
    </message>
    <message>
        <source>Archive</source>
        <comment>FormArchive</comment>
        <translation>Архив</translation>
    </message>
    <message>
        <source>Saving</source>
        <comment>FormArchive</comment>
        <translation>Сохранение</translation>
    </message>
    <message>
        <source>Error writing data to file</source>
        <comment>FormArchive</comment>
        <translation>Ошибка записи данных в файл</translation>
    </message>
    <message>
        <source>Please, wait.
Necessary information is collecting...</source>
        <comment>FormArchive</comment>
        <translation>Пожалуйста, подождите.
Собирается необходимая информация...</translation>
    </message>
    <message>
        <source>Wait timeout is expired.
Necessary information isn&apos;t collected.</source>
        <comment>FormArchive</comment>
        <translation>Время ожидания истекло.
Необходимая информация не собрана.</translation>
    </message>
    <message>
        <source>Time</source>
        <comment>FormArchive</comment>
        <translation>Время</translation>
    </message>
    <message>
        <source>Event</source>
        <comment>FormArchive</comment>
        <translation>Событие</translation>
    </message>
    <message>
        <source>Work</source>
        <comment>FormArchive</comment>
        <translation>Работа</translation>
    </message>
    <message>
        <source>Duration</source>
        <comment>FormArchive</comment>
        <translation>Длительность</translation>
    </message>
    <message>
        <source>Start</source>
        <comment>FormArchive</comment>
        <translation>Начало</translation>
    </message>
    <message>
        <source>Finish</source>
        <comment>FormArchive</comment>
        <translation>Окончание</translation>
    </message>
    <message>
        <source>Parameter</source>
        <comment>FormArchive</comment>
        <translation>Параметр</translation>
    </message>
    <message>
        <source>Value</source>
        <comment>FormArchive</comment>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Today</source>
        <comment>FormArchive</comment>
        <translation>Сегодня</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <comment>FormArchive</comment>
        <translation>Вчера</translation>
    </message>
    <message>
        <source>Current week</source>
        <comment>FormArchive</comment>
        <translation>Текущая неделя</translation>
    </message>
    <message>
        <source>Previous week</source>
        <comment>FormArchive</comment>
        <translation>Прошлая неделя</translation>
    </message>
    <message>
        <source>Current month</source>
        <comment>FormArchive</comment>
        <translation>Текущий месяц</translation>
    </message>
    <message>
        <source>Previous month</source>
        <comment>FormArchive</comment>
        <translation>Прошлый месяц</translation>
    </message>
    <message>
        <source>Current year</source>
        <comment>FormArchive</comment>
        <translation>Текущий год</translation>
    </message>
    <message>
        <source>Previous year</source>
        <comment>FormArchive</comment>
        <translation>Прошлый год</translation>
    </message>
    <message>
        <source>All the time</source>
        <comment>FormArchive</comment>
        <translation>За всё время</translation>
    </message>
    <message>
        <source>1 hour</source>
        <comment>FormArchive</comment>
        <translation>1 час</translation>
    </message>
    <message>
        <source>2 hours</source>
        <comment>FormArchive</comment>
        <translation>2 часа</translation>
    </message>
    <message>
        <source>3 hours</source>
        <comment>FormArchive</comment>
        <translation>3 часа</translation>
    </message>
    <message>
        <source>4 hours</source>
        <comment>FormArchive</comment>
        <translation>4 часа</translation>
    </message>
    <message>
        <source>5 hours</source>
        <comment>FormArchive</comment>
        <translation>5 часов</translation>
    </message>
    <message>
        <source>6 hours</source>
        <comment>FormArchive</comment>
        <translation>6 часов</translation>
    </message>
    <message>
        <source>7 hours</source>
        <comment>FormArchive</comment>
        <translation>7 часов</translation>
    </message>
    <message>
        <source>8 hours</source>
        <comment>FormArchive</comment>
        <translation>8 часов</translation>
    </message>
    <message>
        <source>9 hours</source>
        <comment>FormArchive</comment>
        <translation>9 часов</translation>
    </message>
    <message>
        <source>10 hours</source>
        <comment>FormArchive</comment>
        <translation>10 часов</translation>
    </message>
    <message>
        <source>11 hours</source>
        <comment>FormArchive</comment>
        <translation>11 часов</translation>
    </message>
    <message>
        <source>12 hours</source>
        <comment>FormArchive</comment>
        <translation>12 часов</translation>
    </message>
    <message>
        <source>13 hours</source>
        <comment>FormArchive</comment>
        <translation>13 часов</translation>
    </message>
    <message>
        <source>14 hours</source>
        <comment>FormArchive</comment>
        <translation>14 часов</translation>
    </message>
    <message>
        <source>15 hours</source>
        <comment>FormArchive</comment>
        <translation>15 часов</translation>
    </message>
    <message>
        <source>16 hours</source>
        <comment>FormArchive</comment>
        <translation>16 часов</translation>
    </message>
    <message>
        <source>17 hours</source>
        <comment>FormArchive</comment>
        <translation>17 часов</translation>
    </message>
    <message>
        <source>18 hours</source>
        <comment>FormArchive</comment>
        <translation>18 часов</translation>
    </message>
    <message>
        <source>19 hours</source>
        <comment>FormArchive</comment>
        <translation>19 часов</translation>
    </message>
    <message>
        <source>20 hours</source>
        <comment>FormArchive</comment>
        <translation>20 часов</translation>
    </message>
    <message>
        <source>21 hours</source>
        <comment>FormArchive</comment>
        <translation>21 час</translation>
    </message>
    <message>
        <source>22 hours</source>
        <comment>FormArchive</comment>
        <translation>22 часа</translation>
    </message>
    <message>
        <source>23 hours</source>
        <comment>FormArchive</comment>
        <translation>23 часа</translation>
    </message>
    <message>
        <source>24 hours</source>
        <comment>FormArchive</comment>
        <translation>24 часа</translation>
    </message>
    <message>
        <source>Shift </source>
        <comment>FormArchive</comment>
        <translation>Смена </translation>
    </message>
    <message>
        <source> hours</source>
        <comment>FormArchive</comment>
        <translation> ч</translation>
    </message>
    <message>
        <source>All</source>
        <comment>FormArchive</comment>
        <translation>Все</translation>
    </message>
    <message>
        <source>Apply</source>
        <comment>FormArchive</comment>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Load data</source>
        <comment>FormArchive</comment>
        <translation>Загрузить данные</translation>
    </message>
    <message>
        <source>Export</source>
        <comment>FormArchive</comment>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Load data from the registrator</source>
        <comment>FormArchive</comment>
        <translation>Загрузить данные с регистратора</translation>
    </message>
    <message>
        <source>Minimize codes tree</source>
        <comment>FormArchive</comment>
        <translation>Свернуть дерево кодов</translation>
    </message>
    <message>
        <source>Show codes tree</source>
        <comment>FormArchive</comment>
        <translation>Показать дерево кодов</translation>
    </message>
    <message>
        <source>Show each hour on time axis</source>
        <comment>FormArchive</comment>
        <translation>Показывать каждый час на оси времени</translation>
    </message>
    <message>
        <source>Show all geo object on the plot</source>
        <comment>FormArchive</comment>
        <translation>Показать все геообъекты на графике</translation>
    </message>
    <message>
        <source>Show all works on the plot</source>
        <comment>FormArchive</comment>
        <translation>Показать все работы на графике</translation>
    </message>
    <message>
        <source>Show all warnings on the plot</source>
        <comment>FormArchive</comment>
        <translation>Показать все предупреждения на графике</translation>
    </message>
    <message>
        <source>Show all dates on the plot</source>
        <comment>FormArchive</comment>
        <translation>Показать все даты на графике</translation>
    </message>
    <message>
        <source>Show grid on the plot</source>
        <comment>FormArchive</comment>
        <translation>Показать сетку на графике</translation>
    </message>
    <message>
        <source>Brigade - Work</source>
        <comment>TypeOfInformation</comment>
        <translation>Бригада - Работа</translation>
    </message>
    <message>
        <source>Brigade - Geo object</source>
        <comment>TypeOfInformation</comment>
        <translation>Бригада - Геообъект</translation>
    </message>
    <message>
        <source>Work</source>
        <comment>TypeOfInformation</comment>
        <translation>Работа</translation>
    </message>
    <message>
        <source>Field</source>
        <comment>TypeOfInformation</comment>
        <translation>Месторождение</translation>
    </message>
    <message>
        <source>Cluster</source>
        <comment>TypeOfInformation</comment>
        <translation>Куст</translation>
    </message>
    <message>
        <source>Well</source>
        <comment>TypeOfInformation</comment>
        <translation>Скважина</translation>
    </message>
    <message>
        <source>Serial number</source>
        <comment>TypeOfInformation</comment>
        <translation>Серийный номер</translation>
    </message>
    <message>
        <source>Server connection</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Сервер</translation>
    </message>
    <message>
        <source>Brigade</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Бригада</translation>
    </message>
    <message>
        <source>Field</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Ме­сто­рож­де­ние</translation>
    </message>
    <message>
        <source>Cluster</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Куст</translation>
    </message>
    <message>
        <source>Well</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Сква­жи­на</translation>
    </message>
    <message>
        <source>Work</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Работа</translation>
    </message>
    <message>
        <source>Archive</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Архив</translation>
    </message>
    <message>
        <source>Device</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Прибор</translation>
    </message>
    <message>
        <source>Signaling</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Сиг­на­ли­за­ция</translation>
    </message>
    <message>
        <source>GPS/GLONASS</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>GPS/ГЛОНАСС</translation>
    </message>
    <message>
        <source>Video</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Видео</translation>
    </message>
    <message>
        <source>Device connection</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Связь с прибором</translation>
    </message>
    <message>
        <source>Columns</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Столбцы</translation>
    </message>
    <message>
        <source>Not active</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Не активен</translation>
    </message>
    <message>
        <source>Not have</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Bad</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Плохая</translation>
    </message>
    <message>
        <source>Have</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Есть</translation>
    </message>
    <message>
        <source>No available information</source>
        <comment>TrendsWidget</comment>
        <translation>Нет доступной информации</translation>
    </message>
    <message>
        <source>Settings</source>
        <comment>TrendsWidget</comment>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Unable to open the input stream
or read the header</source>
        <comment>CameraStatus</comment>
        <translation>Не удалось открыть входной поток
или прочитать заголовок</translation>
    </message>
    <message>
        <source>Unable to get stream info</source>
        <comment>CameraStatus</comment>
        <translation>Не удалось получить сведения о потоке</translation>
    </message>
    <message>
        <source>Unable to find video stream</source>
        <comment>CameraStatus</comment>
        <translation>Не удалось найти видеопоток</translation>
    </message>
    <message>
        <source>Unsupported codec</source>
        <comment>CameraStatus</comment>
        <translation>Неподдерживаемый кодек</translation>
    </message>
    <message>
        <source>Unable to open codec</source>
        <comment>CameraStatus</comment>
        <translation>Не удалось открыть кодек</translation>
    </message>
    <message>
        <source>Error retrieving packages</source>
        <comment>CameraStatus</comment>
        <translation>Ошибка получения пакетов</translation>
    </message>
    <message>
        <source>Error converting image</source>
        <comment>CameraStatus</comment>
        <translation>Ошибка преобразования изображения</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <comment>CameraStatus</comment>
        <translation>Подключение...</translation>
    </message>
    <message>
        <source>No available network video surveillance</source>
        <comment>CameraWidget</comment>
        <translation>Нет доступных сетевых видеорегистраторов</translation>
    </message>
    <message>
        <source>No available camera</source>
        <comment>CameraWidget</comment>
        <translation>Нет доступных камер</translation>
    </message>
    <message>
        <source>-</source>
        <comment>CameraWidget</comment>
        <translation>-</translation>
    </message>
    <message>
        <source>Current video surveillance is not available</source>
        <comment>CameraWidget</comment>
        <translation>Текущий видеорегистратор недоступен</translation>
    </message>
    <message>
        <source>Camera is not available</source>
        <comment>CameraWidget</comment>
        <translation>Камера недоступна</translation>
    </message>
    <message>
        <source>No available camera stream</source>
        <comment>CameraWidget</comment>
        <translation>Нет доступного потока камеры</translation>
    </message>
    <message>
        <source>Conversion started</source>
        <comment>ConverterVideo</comment>
        <translation>Преобразование начато</translation>
    </message>
    <message>
        <source>Was converted %1 of %2 file(s)</source>
        <comment>ConverterVideo</comment>
        <translation>Преобразовано файлов: %1 из %2</translation>
    </message>
    <message>
        <source>Conversion was canceled</source>
        <comment>ConverterVideo</comment>
        <translation>Преобразование отменено</translation>
    </message>
    <message>
        <source>File %1 was not converted</source>
        <comment>ConverterVideo</comment>
        <translation>Файл %1 не преобразован</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>MessageBox</comment>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>User</source>
        <comment>CFormUsers</comment>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>Type</source>
        <comment>CFormUsers</comment>
        <translation>Тип</translation>
    </message>
    <message>
        <source>Password</source>
        <comment>CFormUsers</comment>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Subdivision</source>
        <comment>CFormUsers</comment>
        <translation>Подразделение</translation>
    </message>
    <message>
        <source>Description</source>
        <comment>CFormUsers</comment>
        <translation>Описание</translation>
    </message>
    <message>
        <source>Add user</source>
        <comment>CFormUsers</comment>
        <translation>Добавить пользователя</translation>
    </message>
    <message>
        <source>Change user</source>
        <comment>CFormUsers</comment>
        <translation>Изменить пользователя</translation>
    </message>
    <message>
        <source>It is impossible to remove user of system type.</source>
        <comment>CFormUsers</comment>
        <translation>Невозможно удалить пользователя системного типа.</translation>
    </message>
    <message>
        <source>Do you really want to remove the user?</source>
        <comment>CFormUsers</comment>
        <translation>Вы действительно хотите удалить пользователя?</translation>
    </message>
    <message>
        <source>The new password has been sent to the server.</source>
        <comment>CFormUsers</comment>
        <translation>Новый пароль отправлен на сервер.</translation>
    </message>
    <message>
        <source>Operation</source>
        <comment>CFormAddChangeUser</comment>
        <translation>Операция</translation>
    </message>
    <message>
        <source>Access</source>
        <comment>CFormAddChangeUser</comment>
        <translation>Доступ</translation>
    </message>
    <message>
        <source>Not specified login.</source>
        <comment>CFormAddChangeUser</comment>
        <translation>Не указан логин.</translation>
    </message>
    <message>
        <source>User with such login already exits.</source>
        <comment>CFormAddChangeUser</comment>
        <translation>Пользователь с таким логином уже существует.</translation>
    </message>
    <message>
        <source>Not specified password.</source>
        <comment>CFormAddChangeUser</comment>
        <translation>Не указан пароль.</translation>
    </message>
    <message>
        <source>Confirm password is incorrect.</source>
        <comment>CFormAddChangeUser</comment>
        <translation>Подтверждение пароля неверно.</translation>
    </message>
    <message>
        <source>No available subdivisions</source>
        <comment>stdafx</comment>
        <translation>Нет доступных подразделений</translation>
    </message>
    <message>
        <source>Packets was sent: %1 from %2.</source>
        <comment>mainformoxtmanager</comment>
        <translation>Отправлено пакетов: %1 из %2.</translation>
    </message>
    <message>
        <source>Files was sent: %1 from %2.</source>
        <comment>mainformoxtmanager</comment>
        <translation>Отправлено файлов: %1 из %2.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>mainformoxtmanager</comment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Data transfer</source>
        <comment>mainformoxtmanager</comment>
        <translation>Передача данных</translation>
    </message>
    <message>
        <source>The connection to the server was lost</source>
        <comment>mainformoxtmanager</comment>
        <translation>Подключение к серверу потеряно</translation>
    </message>
    <message>
        <source>There are no corrected files to send</source>
        <comment>mainformoxtmanager</comment>
        <translation>Нет корректных файлов для отправки</translation>
    </message>
    <message>
        <source>the files together are larger than the server takes in one upload</source>
        <comment>mainformoxtmanager</comment>
        <translation>файлы вместе больше, чем сервер принимает за одну загрузку</translation>
    </message>
    <message>
        <source>These files are not sent:</source>
        <comment>mainformoxtmanager</comment>
        <translation>Эти файлы не отправлены:</translation>
    </message>
    <message>
        <source>The server has not reported the processing of %1</source>
        <comment>mainformoxtmanager</comment>
        <translation>Сервер не сообщил об обработке %1</translation>
    </message>
    <message>
        <source>Not everything was sent to the server:</source>
        <comment>mainformoxtmanager</comment>
        <translation>На сервер отправлено не всё:</translation>
    </message>
    <message>
        <source>The data was uploaded to the server.
Wait for the message about the end of their processing</source>
        <comment>mainformoxtmanager</comment>
        <translation>Данные загружены на сервер.
Дождитесь сообщения об окончании их обработки</translation>
    </message>
    <message>
        <source>OXT-archive</source>
        <comment>mainformoxtmanager</comment>
        <translation>OXT-архив</translation>
    </message>
    <message>
        <source>OXT3-archive</source>
        <comment>mainformoxtmanager</comment>
        <translation>OXT3-архив</translation>
    </message>
    <message>
        <source>Video</source>
        <comment>mainformoxtmanager</comment>
        <translation>Видео</translation>
    </message>
    <message>
        <source>Choose directory</source>
        <comment>mainformoxtmanager</comment>
        <translation>Выберите папку</translation>
    </message>
    <message>
        <source> (archive)</source>
        <comment>mainformoxtmanager</comment>
        <translation> (архив)</translation>
    </message>
    <message>
        <source>the file does not exist</source>
        <comment>mainformoxtmanager</comment>
        <translation>файл не существует</translation>
    </message>
    <message>
        <source>the file cannot be opened: %1</source>
        <comment>mainformoxtmanager</comment>
        <translation>файл не открывается: %1</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <comment>mainformoxtmanager</comment>
        <translation>файл пуст</translation>
    </message>
    <message>
        <source>the file is larger than %1 %2</source>
        <comment>mainformoxtmanager</comment>
        <translation>файл больше %1 %2</translation>
    </message>
    <message>
        <source>the file is not a JSON document</source>
        <comment>mainformoxtmanager</comment>
        <translation>файл не является документом JSON</translation>
    </message>
    <message>
        <source>Information</source>
        <comment>MessageBox</comment>
        <translation>Информация</translation>
    </message>
    <message>
        <source>The statistics file cannot be written: %1</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Не удаётся записать файл статистики: %1</translation>
    </message>
    <message>
        <source>Code &apos;%1&apos; already exist in codes indicating the absence of field.</source>
        <comment>DirectoriesConstants</comment>
        <translation>Код &apos;%1&apos; уже есть среди кодов отсутствия месторождения.</translation>
    </message>
    <message>
        <source>Code &apos;%1&apos; already exist in codes indicating the absence of cluster.</source>
        <comment>DirectoriesConstants</comment>
        <translation>Код &apos;%1&apos; уже есть среди кодов отсутствия куста.</translation>
    </message>
    <message>
        <source>Code &apos;%1&apos; already exist in codes indicating the absence of well.</source>
        <comment>DirectoriesConstants</comment>
        <translation>Код &apos;%1&apos; уже есть среди кодов отсутствия скважины.</translation>
    </message>
    <message>
        <source>Field with code &apos;%1&apos; already exist.</source>
        <comment>DirectoriesConstants</comment>
        <translation>Месторождение с кодом &apos;%1&apos; уже существует.</translation>
    </message>
    <message>
        <source>Cluster with code &apos;%1&apos; already exist.</source>
        <comment>DirectoriesConstants</comment>
        <translation>Куст с кодом &apos;%1&apos; уже существует.</translation>
    </message>
    <message>
        <source>Well with code &apos;%1&apos; already exist.</source>
        <comment>DirectoriesConstants</comment>
        <translation>Скважина с кодом &apos;%1&apos; уже существует.</translation>
    </message>
    <message>
        <source>Geographic coordinates</source>
        <comment>GeoObjectsTree</comment>
        <translation>Географические координаты</translation>
    </message>
    <message>
        <source>Add field</source>
        <comment>GeoObjectsTree</comment>
        <translation>Добавление месторождения</translation>
    </message>
    <message>
        <source>Change field</source>
        <comment>GeoObjectsTree</comment>
        <translation>Изменение месторождения</translation>
    </message>
    <message>
        <source>Add cluster</source>
        <comment>GeoObjectsTree</comment>
        <translation>Добавление куста</translation>
    </message>
    <message>
        <source>Change cluster</source>
        <comment>GeoObjectsTree</comment>
        <translation>Изменение куста</translation>
    </message>
    <message>
        <source>Add well</source>
        <comment>GeoObjectsTree</comment>
        <translation>Добавление скважины</translation>
    </message>
    <message>
        <source>Change well</source>
        <comment>GeoObjectsTree</comment>
        <translation>Изменение скважины</translation>
    </message>
    <message>
        <source>Do you really want to remove this field? All child elements will be removed also!</source>
        <comment>GeoObjectsTree</comment>
        <translation>Вы действительно хотите удалить это месторождение? Все дочерние элементы также будут удалены!</translation>
    </message>
    <message>
        <source>Do you really want to remove this cluster? All child elements will be removed also!</source>
        <comment>GeoObjectsTree</comment>
        <translation>Вы действительно хотите удалить этот куст? Все дочерние элементы также будут удалены!</translation>
    </message>
    <message>
        <source>Do you really want to remove this well?</source>
        <comment>GeoObjectsTree</comment>
        <translation>Вы действительно хотите удалить эту скважину?</translation>
    </message>
    <message>
        <source>You can not use code &apos;%1&apos; to indicate the absence of field, because there is field with this code.</source>
        <comment>FormSetCodesIndicatingAbsence</comment>
        <translation>Нельзя использовать код &apos;%1&apos; для обозначения отсутствия месторождения: есть месторождение с этим кодом.</translation>
    </message>
    <message>
        <source>You can not use code &apos;%1&apos; to indicate the absence of cluster, because there is cluster with this code.</source>
        <comment>FormSetCodesIndicatingAbsence</comment>
        <translation>Нельзя использовать код &apos;%1&apos; для обозначения отсутствия куста: есть куст с этим кодом.</translation>
    </message>
    <message>
        <source>You can not use code &apos;%1&apos; to indicate the absence of well, because there is well with this code.</source>
        <comment>FormSetCodesIndicatingAbsence</comment>
        <translation>Нельзя использовать код &apos;%1&apos; для обозначения отсутствия скважины: есть скважина с этим кодом.</translation>
    </message>
    <message>
        <source>Start device</source>
        <comment>EventHolder</comment>
        <translation>Включение прибора</translation>
    </message>
    <message>
        <source>Switching off the device</source>
        <comment>EventHolder</comment>
        <translation>Выключение прибора</translation>
    </message>
    <message>
        <source>System errors</source>
        <comment>EventHolder</comment>
        <translation>Системные ошибки</translation>
    </message>
    <message>
        <source>System errors: </source>
        <comment>EventHolder</comment>
        <translation>Системные ошибки: </translation>
    </message>
    <message>
        <source>MI-%1</source>
        <comment>EventHolder</comment>
        <translation>МИ-%1</translation>
    </message>
    <message>
        <source>Switching lock relay</source>
        <comment>EventHolder</comment>
        <translation>Переключение реле блокировки</translation>
    </message>
    <message>
        <source> or </source>
        <comment>EventHolder</comment>
        <translation> или </translation>
    </message>
    <message>
        <source>Switching inversion relay</source>
        <comment>EventHolder</comment>
        <translation>Переключение реле инверсии</translation>
    </message>
    <message>
        <source>Changing lock relay of channel %1</source>
        <comment>EventHolder</comment>
        <translation>Изменение реле блокировки канала %1</translation>
    </message>
    <message>
        <source>The value of channel %1 was changed</source>
        <comment>EventHolder</comment>
        <translation>Изменено значение канала %1</translation>
    </message>
    <message>
        <source>Limit value of channel %1 was changed</source>
        <comment>EventHolder</comment>
        <translation>Изменена уставка предела канала %1</translation>
    </message>
    <message>
        <source>Limit values of channels were remotely changed</source>
        <comment>EventHolder</comment>
        <translation>Уставки пределов каналов изменены удалённо</translation>
    </message>
    <message>
        <source>Alarm value of channel %1 was changed</source>
        <comment>EventHolder</comment>
        <translation>Изменена аварийная уставка канала %1</translation>
    </message>
    <message>
        <source>Alarm values of channels were remotely changed</source>
        <comment>EventHolder</comment>
        <translation>Аварийные уставки каналов изменены удалённо</translation>
    </message>
    <message>
        <source>Point position of channel %1 was changed to %2</source>
        <comment>EventHolder</comment>
        <translation>Положение точки канала %1 изменено на %2</translation>
    </message>
    <message>
        <source>Point position of channels were remotely changed</source>
        <comment>EventHolder</comment>
        <translation>Положение точки каналов изменено удалённо</translation>
    </message>
    <message>
        <source>Channel type of %1 was changed to %2</source>
        <comment>EventHolder</comment>
        <translation>Тип канала %1 изменён на %2</translation>
    </message>
    <message>
        <source>Channels type were remotely changed</source>
        <comment>EventHolder</comment>
        <translation>Типы каналов изменены удалённо</translation>
    </message>
    <message>
        <source>The delay of the channel %1 was changed to %2 sec</source>
        <comment>EventHolder</comment>
        <translation>Задержка канала %1 изменена на %2 с</translation>
    </message>
    <message>
        <source>The values of channel delays were remotely changed</source>
        <comment>EventHolder</comment>
        <translation>Задержки каналов изменены удалённо</translation>
    </message>
    <message>
        <source>On channel %1 the value of the relay setting was changed to %2 by the limit value</source>
        <comment>EventHolder</comment>
        <translation>На канале %1 уставка реле по пределу изменена на %2</translation>
    </message>
    <message>
        <source>On channel %1 the value of the relay setting was changed to %2 by the alarm value</source>
        <comment>EventHolder</comment>
        <translation>На канале %1 уставка реле по аварии изменена на %2</translation>
    </message>
    <message>
        <source>Installation 0 on channel %1</source>
        <comment>EventHolder</comment>
        <translation>Установка 0 на канале %1</translation>
    </message>
    <message>
        <source>Channel %1 changed the calibration table for %2</source>
        <comment>EventHolder</comment>
        <translation>Канал %1: таблица тарировки изменена на %2</translation>
    </message>
    <message>
        <source>Channel %1 calibrated to %2 table</source>
        <comment>EventHolder</comment>
        <translation>Канал %1 оттарирован по таблице %2</translation>
    </message>
    <message>
        <source>Channel %1 changed the size of the lever</source>
        <comment>EventHolder</comment>
        <translation>Канал %1: изменён размер плеча</translation>
    </message>
    <message>
        <source>The dimensions of the channel levers were remotely changed</source>
        <comment>EventHolder</comment>
        <translation>Размеры плеч каналов изменены удалённо</translation>
    </message>
    <message>
        <source>On channel %1 the sensor type was changed to %2</source>
        <comment>EventHolder</comment>
        <translation>На канале %1 тип датчика изменён на %2</translation>
    </message>
    <message>
        <source>The types of channel sensors were remotely changed</source>
        <comment>EventHolder</comment>
        <translation>Типы датчиков каналов изменены удалённо</translation>
    </message>
    <message>
        <source>On channel %1 the inversion value of the relay was changed to %2</source>
        <comment>EventHolder</comment>
        <translation>На канале %1 инверсия реле изменена на %2</translation>
    </message>
    <message>
        <source>Firmware update in the device</source>
        <comment>EventHolder</comment>
        <translation>Обновление прошивки прибора</translation>
    </message>
    <message>
        <source>Recovering firmware in the device</source>
        <comment>EventHolder</comment>
        <translation>Восстановление прошивки прибора</translation>
    </message>
    <message>
        <source>The boundary value of channel %1 was changed</source>
        <comment>EventHolder</comment>
        <translation>Изменено граничное значение канала %1</translation>
    </message>
    <message>
        <source>The boundary values of the channels were remotely changed</source>
        <comment>EventHolder</comment>
        <translation>Граничные значения каналов изменены удалённо</translation>
    </message>
    <message>
        <source>Resetting the device settings with code %1</source>
        <comment>EventHolder</comment>
        <translation>Сброс настроек прибора с кодом %1</translation>
    </message>
    <message>
        <source>Restore device settings</source>
        <comment>EventHolder</comment>
        <translation>Восстановление настроек прибора</translation>
    </message>
    <message>
        <source>Saving configuration %1</source>
        <comment>EventHolder</comment>
        <translation>Сохранение конфигурации %1</translation>
    </message>
    <message>
        <source>Restore configuration %1</source>
        <comment>EventHolder</comment>
        <translation>Восстановление конфигурации %1</translation>
    </message>
    <message>
        <source>Changing the time in the device</source>
        <comment>EventHolder</comment>
        <translation>Изменение времени в приборе</translation>
    </message>
    <message>
        <source>Remote change of time in the device</source>
        <comment>EventHolder</comment>
        <translation>Удалённое изменение времени в приборе</translation>
    </message>
    <message>
        <source>Automatic clock translation</source>
        <comment>EventHolder</comment>
        <translation>Автоматический перевод часов</translation>
    </message>
    <message>
        <source>Automatic transition to %1 time</source>
        <comment>EventHolder</comment>
        <translation>Автоматический переход на %1 время</translation>
    </message>
    <message>
        <source>Change the mode of transferring the clock to state %1</source>
        <comment>EventHolder</comment>
        <translation>Режим перевода часов изменён на %1</translation>
    </message>
    <message>
        <source>Remote codes change</source>
        <comment>EventHolder</comment>
        <translation>Удалённое изменение кодов</translation>
    </message>
    <message>
        <source>Changing the brigade code</source>
        <comment>EventHolder</comment>
        <translation>Изменение кода бригады</translation>
    </message>
    <message>
        <source>Changing the field code</source>
        <comment>EventHolder</comment>
        <translation>Изменение кода месторождения</translation>
    </message>
    <message>
        <source>Changing the cluster code</source>
        <comment>EventHolder</comment>
        <translation>Изменение кода куста</translation>
    </message>
    <message>
        <source>Changing the well code</source>
        <comment>EventHolder</comment>
        <translation>Изменение кода скважины</translation>
    </message>
    <message>
        <source>Menu level %1 was changed to %2</source>
        <comment>EventHolder</comment>
        <translation>Уровень меню %1 изменён на %2</translation>
    </message>
    <message>
        <source>Change the lock of the scoreboard to %1</source>
        <comment>EventHolder</comment>
        <translation>Блокировка табло изменена на %1</translation>
    </message>
    <message>
        <source>Unlocking</source>
        <comment>EventHolder</comment>
        <translation>Разблокировка</translation>
    </message>
    <message>
        <source>On channel %1 the correction factor of the value was changed by %2</source>
        <comment>EventHolder</comment>
        <translation>На канале %1 коэффициент коррекции значения изменён на %2</translation>
    </message>
    <message>
        <source>On channel %1 the function of the correction factor was changed to %2</source>
        <comment>EventHolder</comment>
        <translation>На канале %1 функция коэффициента коррекции изменена на %2</translation>
    </message>
    <message>
        <source>On channel %1 the zero level was changed to %2</source>
        <comment>EventHolder</comment>
        <translation>На канале %1 уровень нуля изменён на %2</translation>
    </message>
    <message>
        <source>On channel %1 the zero setting limit was changed to %2</source>
        <comment>EventHolder</comment>
        <translation>На канале %1 предел установки нуля изменён на %2</translation>
    </message>
    <message>
        <source>On channel %1 the initial value was changed to %2</source>
        <comment>EventHolder</comment>
        <translation>На канале %1 начальное значение изменено на %2</translation>
    </message>
    <message>
        <source>On channel %1 the stabilization value was changed to %2</source>
        <comment>EventHolder</comment>
        <translation>На канале %1 значение стабилизации изменено на %2</translation>
    </message>
    <message>
        <source>On channel %1 the stabilization option was changed to %2</source>
        <comment>EventHolder</comment>
        <translation>На канале %1 режим стабилизации изменён на %2</translation>
    </message>
    <message>
        <source>On channel %1 auto installation option of zero was changed to %2</source>
        <comment>EventHolder</comment>
        <translation>На канале %1 автоустановка нуля изменена на %2</translation>
    </message>
    <message>
        <source>Limit values of channel %1 were changed</source>
        <comment>EventHolder</comment>
        <translation>Изменены уставки канала %1</translation>
    </message>
    <message>
        <source>The configuration of channel %1 was changed remotely</source>
        <comment>EventHolder</comment>
        <translation>Конфигурация канала %1 изменена удалённо</translation>
    </message>
    <message>
        <source>Remote configuration of channels</source>
        <comment>EventHolder</comment>
        <translation>Удалённая настройка каналов</translation>
    </message>
    <message>
        <source>Changing object codes</source>
        <comment>EventHolder</comment>
        <translation>Изменение кодов объекта</translation>
    </message>
    <message>
        <source>Record the archive on an external drive</source>
        <comment>EventHolder</comment>
        <translation>Запись архива на внешний накопитель</translation>
    </message>
    <message>
        <source>Key selection </source>
        <comment>EventHolder</comment>
        <translation>Выбор ключа </translation>
    </message>
    <message>
        <source>Channel %1 has %2 calibration table</source>
        <comment>EventHolder</comment>
        <translation>Канал %1: таблица тарировки %2</translation>
    </message>
    <message>
        <source>Switching-on the device</source>
        <comment>EventHolder</comment>
        <translation>Включение прибора</translation>
    </message>
    <message>
        <source>Enter an incorrect administrator password</source>
        <comment>EventHolder</comment>
        <translation>Введён неверный пароль администратора</translation>
    </message>
    <message>
        <source>Saving configuration</source>
        <comment>EventHolder</comment>
        <translation>Сохранение конфигурации</translation>
    </message>
    <message>
        <source>Configuration changed</source>
        <comment>EventHolder</comment>
        <translation>Конфигурация изменена</translation>
    </message>
    <message>
        <source>Damaged structure framAC is restored from the copy</source>
        <comment>EventHolder</comment>
        <translation>Повреждённая структура framAC восстановлена из копии</translation>
    </message>
    <message>
        <source>Copy of the structure framAC is faulty - initialize the structure framAC</source>
        <comment>EventHolder</comment>
        <translation>Копия структуры framAC неисправна - инициализация структуры framAC</translation>
    </message>
    <message>
        <source>Damaged structure framSP is restored from the copy</source>
        <comment>EventHolder</comment>
        <translation>Повреждённая структура framSP восстановлена из копии</translation>
    </message>
    <message>
        <source>Copy of the structure framSP is faulty - initialize the structure framSP</source>
        <comment>EventHolder</comment>
        <translation>Копия структуры framSP неисправна - инициализация структуры framSP</translation>
    </message>
    <message>
        <source>Changed the number of archive parameters</source>
        <comment>EventHolder</comment>
        <translation>Изменено число параметров архива</translation>
    </message>
    <message>
        <source>Not enough memory (memory allocation error)</source>
        <comment>EventHolder</comment>
        <translation>Недостаточно памяти (ошибка выделения памяти)</translation>
    </message>
    <message>
        <source>RTC initialization error</source>
        <comment>EventHolder</comment>
        <translation>Ошибка инициализации часов</translation>
    </message>
    <message>
        <source>Incorrect configuration (checksum of configuration)</source>
        <comment>EventHolder</comment>
        <translation>Неверная конфигурация (контрольная сумма конфигурации)</translation>
    </message>
    <message>
        <source>Wrong or missing source script code</source>
        <comment>EventHolder</comment>
        <translation>Неверный или отсутствующий исходный код скрипта</translation>
    </message>
    <message>
        <source>Wrong or missing CC script code</source>
        <comment>EventHolder</comment>
        <translation>Неверный или отсутствующий код CC скрипта</translation>
    </message>
    <message>
        <source>Error writing to FLASH</source>
        <comment>EventHolder</comment>
        <translation>Ошибка записи во FLASH</translation>
    </message>
    <message>
        <source>Requires configuration through the SETUP</source>
        <comment>EventHolder</comment>
        <translation>Требуется настройка через SETUP</translation>
    </message>
    <message>
        <source>Application initialization error</source>
        <comment>EventHolder</comment>
        <translation>Ошибка инициализации приложения</translation>
    </message>
    <message>
        <source>Internal error RS485</source>
        <comment>EventHolder</comment>
        <translation>Внутренняя ошибка RS485</translation>
    </message>
    <message>
        <source>Switching off the device (emergency)</source>
        <comment>EventHolder</comment>
        <translation>Выключение прибора (аварийное)</translation>
    </message>
    <message>
        <source>Switching off the device (normal)</source>
        <comment>EventHolder</comment>
        <translation>Выключение прибора (штатное)</translation>
    </message>
    <message>
        <source>The only measuring module in the system does not work</source>
        <comment>EventHolder</comment>
        <translation>Единственный измерительный модуль системы не работает</translation>
    </message>
    <message>
        <source>MI1 does not work</source>
        <comment>EventHolder</comment>
        <translation>МИ1 не работает</translation>
    </message>
    <message>
        <source>MI2 does not work</source>
        <comment>EventHolder</comment>
        <translation>МИ2 не работает</translation>
    </message>
    <message>
        <source>MI1, MI2 do not work</source>
        <comment>EventHolder</comment>
        <translation>МИ1, МИ2 не работают</translation>
    </message>
    <message>
        <source>MI3 does not work</source>
        <comment>EventHolder</comment>
        <translation>МИ3 не работает</translation>
    </message>
    <message>
        <source>MI1, MI3 do not work</source>
        <comment>EventHolder</comment>
        <translation>МИ1, МИ3 не работают</translation>
    </message>
    <message>
        <source>MI2, MI3 do not work</source>
        <comment>EventHolder</comment>
        <translation>МИ2, МИ3 не работают</translation>
    </message>
    <message>
        <source>MI1, MI2, MI3 do not work</source>
        <comment>EventHolder</comment>
        <translation>МИ1, МИ2, МИ3 не работают</translation>
    </message>
    <message>
        <source>MI4 does not work</source>
        <comment>EventHolder</comment>
        <translation>МИ4 не работает</translation>
    </message>
    <message>
        <source>MI1, MI4 do not work</source>
        <comment>EventHolder</comment>
        <translation>МИ1, МИ4 не работают</translation>
    </message>
    <message>
        <source>MI2, MI4 do not work</source>
        <comment>EventHolder</comment>
        <translation>МИ2, МИ4 не работают</translation>
    </message>
    <message>
        <source>MI1, MI2, MI4 do not work</source>
        <comment>EventHolder</comment>
        <translation>МИ1, МИ2, МИ4 не работают</translation>
    </message>
    <message>
        <source>MI3, MI4 do not work</source>
        <comment>EventHolder</comment>
        <translation>МИ3, МИ4 не работают</translation>
    </message>
    <message>
        <source>MI1, MI3, MI4 do not work</source>
        <comment>EventHolder</comment>
        <translation>МИ1, МИ3, МИ4 не работают</translation>
    </message>
    <message>
        <source>MI2, MI3, MI4 do not work</source>
        <comment>EventHolder</comment>
        <translation>МИ2, МИ3, МИ4 не работают</translation>
    </message>
    <message>
        <source>MI1, MI2, MI3, MI4 do not work</source>
        <comment>EventHolder</comment>
        <translation>МИ1, МИ2, МИ3, МИ4 не работают</translation>
    </message>
    <message>
        <source> (level of drilling master)</source>
        <comment>EventHolder</comment>
        <translation> (уровень бурильщика)</translation>
    </message>
    <message>
        <source> (level of specialist of the service KiP)</source>
        <comment>EventHolder</comment>
        <translation> (уровень специалиста службы КиП)</translation>
    </message>
    <message>
        <source> (level of administrator)</source>
        <comment>EventHolder</comment>
        <translation> (уровень администратора)</translation>
    </message>
    <message>
        <source>brigade code</source>
        <comment>EventHolder</comment>
        <translation>код бригады</translation>
    </message>
    <message>
        <source>work code</source>
        <comment>EventHolder</comment>
        <translation>код работы</translation>
    </message>
    <message>
        <source>cluster</source>
        <comment>EventHolder</comment>
        <translation>куст</translation>
    </message>
    <message>
        <source>well</source>
        <comment>EventHolder</comment>
        <translation>скважина</translation>
    </message>
    <message>
        <source>field</source>
        <comment>EventHolder</comment>
        <translation>месторождение</translation>
    </message>
    <message>
        <source>date</source>
        <comment>EventHolder</comment>
        <translation>дата</translation>
    </message>
    <message>
        <source>time</source>
        <comment>EventHolder</comment>
        <translation>время</translation>
    </message>
    <message>
        <source>turning off the siren</source>
        <comment>EventHolder</comment>
        <translation>отключение сирены</translation>
    </message>
    <message>
        <source>removing blocks for 10 sec.</source>
        <comment>EventHolder</comment>
        <translation>снятие блокировок на 10 с</translation>
    </message>
    <message>
        <source>exiting the mode of depth correction</source>
        <comment>EventHolder</comment>
        <translation>выход из режима коррекции глубины</translation>
    </message>
    <message>
        <source>entering the mode tool depth correction</source>
        <comment>EventHolder</comment>
        <translation>вход в режим коррекции глубины инструмента</translation>
    </message>
    <message>
        <source>entering the mode depth of face correction</source>
        <comment>EventHolder</comment>
        <translation>вход в режим коррекции глубины забоя</translation>
    </message>
    <message>
        <source>object (cluster, well, field)</source>
        <comment>EventHolder</comment>
        <translation>объект (куст, скважина, месторождение)</translation>
    </message>
    <message>
        <source>remote installation of user codes</source>
        <comment>EventHolder</comment>
        <translation>удалённая установка кодов пользователя</translation>
    </message>
    <message>
        <source>remote installation of date and time</source>
        <comment>EventHolder</comment>
        <translation>удалённая установка даты и времени</translation>
    </message>
    <message>
        <source>remote installation of information of channels</source>
        <comment>EventHolder</comment>
        <translation>удалённая установка сведений о каналах</translation>
    </message>
    <message>
        <source>check locks for 3 sec.</source>
        <comment>EventHolder</comment>
        <translation>проверка блокировок на 3 с</translation>
    </message>
    <message>
        <source>Switching-on the device: </source>
        <comment>EventHolder</comment>
        <translation>Включение прибора: </translation>
    </message>
    <message>
        <source>Error: </source>
        <comment>EventHolder</comment>
        <translation>Ошибка: </translation>
    </message>
    <message>
        <source>Entering incorrect PIN-code</source>
        <comment>EventHolder</comment>
        <translation>Ввод неверного ПИН-кода</translation>
    </message>
    <message>
        <source>Entering correct PIN-code</source>
        <comment>EventHolder</comment>
        <translation>Ввод верного ПИН-кода</translation>
    </message>
    <message>
        <source>Switching state lock relay</source>
        <comment>EventHolder</comment>
        <translation>Переключение состояния реле блокировки</translation>
    </message>
    <message>
        <source>Change settings: </source>
        <comment>EventHolder</comment>
        <translation>Изменение настроек: </translation>
    </message>
    <message>
        <source>Saving calibration: channel </source>
        <comment>EventHolder</comment>
        <translation>Сохранение тарировки: канал </translation>
    </message>
    <message>
        <source>Switching calibration tables: channel </source>
        <comment>EventHolder</comment>
        <translation>Переключение таблиц тарировки: канал </translation>
    </message>
    <message>
        <source>Change of the lower limit value of channel %1 by %2</source>
        <comment>EventHolder</comment>
        <translation>Изменение нижней уставки предела канала %1 на %2</translation>
    </message>
    <message>
        <source>Change of the higher limit value of channel %1 by %2</source>
        <comment>EventHolder</comment>
        <translation>Изменение верхней уставки предела канала %1 на %2</translation>
    </message>
    <message>
        <source>Change of the lower alarm value of channel %1 by %2</source>
        <comment>EventHolder</comment>
        <translation>Изменение нижней аварийной уставки канала %1 на %2</translation>
    </message>
    <message>
        <source>Change of the higher alarm value of channel %1 by %2</source>
        <comment>EventHolder</comment>
        <translation>Изменение верхней аварийной уставки канала %1 на %2</translation>
    </message>
    <message>
        <source>Change the settings of the lock relay: channel %1</source>
        <comment>EventHolder</comment>
        <translation>Изменение настроек реле блокировки: канал %1</translation>
    </message>
    <message>
        <source>Archive record</source>
        <comment>EventHolder</comment>
        <translation>Запись архива</translation>
    </message>
    <message>
        <source>Key selection %1</source>
        <comment>EventHolder</comment>
        <translation>Выбор ключа %1</translation>
    </message>
    <message>
        <source>Increasing the value of SPO counter</source>
        <comment>EventHolder</comment>
        <translation>Увеличение счётчика СПО</translation>
    </message>
    <message>
        <source>Channel calibration table: </source>
        <comment>EventHolder</comment>
        <translation>Таблица тарировки канала: </translation>
    </message>
    <message>
        <source>Anchor test with pull %1</source>
        <comment>EventHolder</comment>
        <translation>Испытание якоря натяжением %1</translation>
    </message>
    <message>
        <source>Changing the brigade code from %1 to %2</source>
        <comment>EventHolder</comment>
        <translation>Изменение кода бригады с %1 на %2</translation>
    </message>
    <message>
        <source>Changing the brigade code from %1</source>
        <comment>EventHolder</comment>
        <translation>Изменение кода бригады с %1</translation>
    </message>
    <message>
        <source>Changing the field code from %1</source>
        <comment>EventHolder</comment>
        <translation>Изменение кода месторождения с %1</translation>
    </message>
    <message>
        <source>Changing the cluster code from %1</source>
        <comment>EventHolder</comment>
        <translation>Изменение кода куста с %1</translation>
    </message>
    <message>
        <source>Changing the well code from %1</source>
        <comment>EventHolder</comment>
        <translation>Изменение кода скважины с %1</translation>
    </message>
    <message>
        <source> (emergency)</source>
        <comment>EventHolder</comment>
        <translation> (аварийное)</translation>
    </message>
    <message>
        <source>CURRENT</source>
        <comment>EventHolder</comment>
        <translation>ТОКОВЫЙ</translation>
    </message>
    <message>
        <source>TENSOMETRIC</source>
        <comment>EventHolder</comment>
        <translation>ТЕНЗОМЕТРИЧЕСКИЙ</translation>
    </message>
    <message>
        <source>WINTER</source>
        <comment>EventHolder</comment>
        <translation>ЗИМНЕЕ</translation>
    </message>
    <message>
        <source>SUMMER</source>
        <comment>EventHolder</comment>
        <translation>ЛЕТНЕЕ</translation>
    </message>
    <message>
        <source>, table </source>
        <comment>EventHolder</comment>
        <translation>, таблица </translation>
    </message>
    <message>
        <source>Select events</source>
        <comment>FormEventSearch</comment>
        <translation>Выберите события</translation>
    </message>
    <message>
        <source>Date</source>
        <comment>FormEventSearch</comment>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Time</source>
        <comment>FormEventSearch</comment>
        <translation>Время</translation>
    </message>
    <message>
        <source>Event</source>
        <comment>FormEventSearch</comment>
        <translation>Событие</translation>
    </message>
    <message>
        <source>Today</source>
        <comment>FormEventSearch</comment>
        <translation>Сегодня</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <comment>FormEventSearch</comment>
        <translation>Вчера</translation>
    </message>
    <message>
        <source>Current week</source>
        <comment>FormEventSearch</comment>
        <translation>Текущая неделя</translation>
    </message>
    <message>
        <source>Previous week</source>
        <comment>FormEventSearch</comment>
        <translation>Прошлая неделя</translation>
    </message>
    <message>
        <source>Current month</source>
        <comment>FormEventSearch</comment>
        <translation>Текущий месяц</translation>
    </message>
    <message>
        <source>Previous month</source>
        <comment>FormEventSearch</comment>
        <translation>Прошлый месяц</translation>
    </message>
    <message>
        <source>Current year</source>
        <comment>FormEventSearch</comment>
        <translation>Текущий год</translation>
    </message>
    <message>
        <source>Previous year</source>
        <comment>FormEventSearch</comment>
        <translation>Прошлый год</translation>
    </message>
    <message>
        <source>All the time</source>
        <comment>FormEventSearch</comment>
        <translation>За всё время</translation>
    </message>
    <message>
        <source>Please, wait.
Necessary information is collecting...</source>
        <comment>FormEventSearch</comment>
        <translation>Пожалуйста, подождите.
Собирается необходимая информация...</translation>
    </message>
    <message>
        <source>Wait timeout is expired.
Necessary information isn&apos;t collected.</source>
        <comment>FormEventSearch</comment>
        <translation>Время ожидания истекло.
Необходимая информация не собрана.</translation>
    </message>
    <message>
        <source>Without changes</source>
        <comment>ManagerChangeCodes</comment>
        <translation>Без изменений</translation>
    </message>
    <message>
        <source>Model</source>
        <comment>CFormSelectDevice</comment>
        <translation>Модель</translation>
    </message>
    <message>
        <source>Serial number</source>
        <comment>CFormSelectDevice</comment>
        <translation>Заводской номер</translation>
    </message>
    <message>
        <source>Brigade</source>
        <comment>CFormSelectDevice</comment>
        <translation>Бригада</translation>
    </message>
    <message>
        <source>Camera number</source>
        <comment>CFormSelectDevice</comment>
        <translation>Номер камеры</translation>
    </message>
    <message>
        <source>OK (waiting conversion...)</source>
        <comment>CFormSelectDevice</comment>
        <translation>OK (ожидание конвертации...)</translation>
    </message>
    <message>
        <source>Selected file does not exist.</source>
        <comment>CFormSelectDevice</comment>
        <translation>Выбранный файл не существует.</translation>
    </message>
    <message>
        <source>Could not open selected file.</source>
        <comment>CFormSelectDevice</comment>
        <translation>Не удалось открыть выбранный файл.</translation>
    </message>
    <message>
        <source>Bad format of selected file.</source>
        <comment>CFormSelectDevice</comment>
        <translation>Неверный формат выбранного файла.</translation>
    </message>
    <message>
        <source>Message for add device with serial number %1 was sent to server. Connection &apos;%2&apos;.</source>
        <comment>CFormSelectDevice</comment>
        <translation>Сообщение о добавлении прибора с заводским номером %1 отправлено на сервер. Подключение &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>Choose connection and parameters which need to be loaded</source>
        <comment>FormSelectConnection</comment>
        <translation>Выберите подключение и параметры, которые нужно загрузить</translation>
    </message>
    <message>
        <source>Add device</source>
        <comment>GraphicsWidget</comment>
        <translation>Добавить устройство</translation>
    </message>
    <message>
        <source>This action will redarw all icons of devices on a map by default, having sorted them by subdividings and codes of brigades. You are sure that you want to continue?</source>
        <comment>GraphicsWidget</comment>
        <translation>Это действие перерисует все значки устройств на карте по умолчанию, упорядочив их по подразделениям и кодам бригад. Вы уверены, что хотите продолжить?</translation>
    </message>
    <message>
        <source>Pixmap</source>
        <comment>GraphicsWidgetConstants</comment>
        <translation>Изображение</translation>
    </message>
    <message>
        <source>Left</source>
        <comment>GraphicsWidgetConstants</comment>
        <translation>Слева</translation>
    </message>
    <message>
        <source>Top</source>
        <comment>GraphicsWidgetConstants</comment>
        <translation>Сверху</translation>
    </message>
    <message>
        <source>Right</source>
        <comment>GraphicsWidgetConstants</comment>
        <translation>Справа</translation>
    </message>
    <message>
        <source>Bottom</source>
        <comment>GraphicsWidgetConstants</comment>
        <translation>Снизу</translation>
    </message>
    <message>
        <source>Browse</source>
        <comment>FormGraphicsWidgetSettings</comment>
        <translation>Обзор</translation>
    </message>
    <message>
        <source>Add pixmap</source>
        <comment>FormGraphicsWidgetSettings</comment>
        <translation>Добавить изображение</translation>
    </message>
    <message>
        <source>Change pixmap</source>
        <comment>FormGraphicsWidgetSettings</comment>
        <translation>Изменить изображение</translation>
    </message>
    <message>
        <source>Browse</source>
        <comment>FormAddChangeCoordinatePixmap</comment>
        <translation>Обзор</translation>
    </message>
    <message>
        <source>No specified pixmap.</source>
        <comment>FormAddChangeCoordinatePixmap</comment>
        <translation>Не указано изображение.</translation>
    </message>
    <message>
        <source>Used</source>
        <comment>mainformoxtmanager</comment>
        <translation>Занят</translation>
    </message>
    <message>
        <source>Not used</source>
        <comment>mainformoxtmanager</comment>
        <translation>Свободен</translation>
    </message>
    <message>
        <source>Add device</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Добавить прибор</translation>
    </message>
    <message>
        <source>Error in the directories file at line %1, column %2: %3</source>
        <comment>DirectoriesImport</comment>
        <translation>Ошибка в файле справочников в строке %1, столбце %2: %3</translation>
    </message>
    <message>
        <source>Subdivisions are nested too deeply</source>
        <comment>DirectoriesImport</comment>
        <translation>Слишком глубокая вложенность подразделений</translation>
    </message>
    <message>
        <source>Properties</source>
        <comment>DeviceActionsFunctions</comment>
        <translation>Свойства</translation>
    </message>
    <message>
        <source>Settings</source>
        <comment>TabArchive</comment>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Print</source>
        <comment>TabArchive</comment>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Today</source>
        <comment>TabArchive</comment>
        <translation>Сегодня</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <comment>TabArchive</comment>
        <translation>Вчера</translation>
    </message>
    <message>
        <source>Current week</source>
        <comment>TabArchive</comment>
        <translation>Текущая неделя</translation>
    </message>
    <message>
        <source>Previous week</source>
        <comment>TabArchive</comment>
        <translation>Предыдущая неделя</translation>
    </message>
    <message>
        <source>Current month</source>
        <comment>TabArchive</comment>
        <translation>Текущий месяц</translation>
    </message>
    <message>
        <source>Previous month</source>
        <comment>TabArchive</comment>
        <translation>Предыдущий месяц</translation>
    </message>
    <message>
        <source>Current year</source>
        <comment>TabArchive</comment>
        <translation>Текущий год</translation>
    </message>
    <message>
        <source>Previous year</source>
        <comment>TabArchive</comment>
        <translation>Предыдущий год</translation>
    </message>
    <message>
        <source>All the time</source>
        <comment>TabArchive</comment>
        <translation>За всё время</translation>
    </message>
    <message>
        <source>Date</source>
        <comment>TabArchive</comment>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Time</source>
        <comment>TabArchive</comment>
        <translation>Время</translation>
    </message>
    <message>
        <source>Event</source>
        <comment>TabArchive</comment>
        <translation>Событие</translation>
    </message>
    <message>
        <source>Load data</source>
        <comment>TabArchive</comment>
        <translation>Загрузить данные</translation>
    </message>
    <message>
        <source>Load data from the registrator</source>
        <comment>TabArchive</comment>
        <translation>Загрузить данные с регистратора</translation>
    </message>
    <message>
        <source>Apply</source>
        <comment>TabArchive</comment>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Show all works on the plot</source>
        <comment>TabArchive</comment>
        <translation>Показать все работы на графике</translation>
    </message>
    <message>
        <source>Show all dates on the plot</source>
        <comment>TabArchive</comment>
        <translation>Показать все даты на графике</translation>
    </message>
    <message>
        <source>Do you really want to delete data?</source>
        <comment>TabArchive</comment>
        <translation>Вы действительно хотите удалить данные?</translation>
    </message>
    <message>
        <source>Items was deleted: %1 from %2.</source>
        <comment>TabArchive</comment>
        <translation>Удалено элементов: %1 из %2.</translation>
    </message>
    <message>
        <source>Data deleted</source>
        <comment>TabArchive</comment>
        <translation>Удаление данных</translation>
    </message>
    <message>
        <source>Saving</source>
        <comment>TabArchive</comment>
        <translation>Сохранение</translation>
    </message>
    <message>
        <source>Successfully saved data</source>
        <comment>TabArchive</comment>
        <translation>Данные успешно сохранены</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>TabArchive</comment>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Error writing data to file</source>
        <comment>TabArchive</comment>
        <translation>Ошибка записи данных в файл</translation>
    </message>
    <message>
        <source>Packets was saved: %1 from %2.</source>
        <comment>FormArchive</comment>
        <translation>Пакетов сохранено: %1 из %2.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>FormArchive</comment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Data saved</source>
        <comment>FormArchive</comment>
        <translation>Сохранение данных</translation>
    </message>
    <message>
        <source>Successfully saved data</source>
        <comment>FormArchive</comment>
        <translation>Данные успешно сохранены</translation>
    </message>
    <message>
        <source>The export was cancelled</source>
        <comment>FormArchive</comment>
        <translation>Экспорт отменён</translation>
    </message>
    <message>
        <source>Items was deleted: %1 from %2.</source>
        <comment>FormArchive</comment>
        <translation>Удалено элементов: %1 из %2.</translation>
    </message>
    <message>
        <source>Data deleted</source>
        <comment>FormArchive</comment>
        <translation>Удаление данных</translation>
    </message>
    <message>
        <source>Do you really want to delete data?</source>
        <comment>FormArchive</comment>
        <translation>Вы действительно хотите удалить данные?</translation>
    </message>
    <message>
        <source>Do you really want to reload data?</source>
        <comment>FormArchive</comment>
        <translation>Вы действительно хотите перезагрузить данные?</translation>
    </message>
    <message>
        <source>Change codes</source>
        <comment>FormArchive</comment>
        <translation>Изменение кодов</translation>
    </message>
    <message>
        <source>Total time</source>
        <comment>FormArchive</comment>
        <translation>Общее время</translation>
    </message>
    <message>
        <source>Productive time</source>
        <comment>FormArchive</comment>
        <translation>Производительное время</translation>
    </message>
    <message>
        <source>Unproductive time</source>
        <comment>FormArchive</comment>
        <translation>Непроизводительное время</translation>
    </message>
    <message>
        <source>No channels data</source>
        <comment>FormArchive</comment>
        <translation>Нет данных каналов</translation>
    </message>
    <message>
        <source>Start of uncalibrated values</source>
        <comment>FormArchive</comment>
        <translation>Начало нетарированных значений</translation>
    </message>
    <message>
        <source>End of uncalibrated values</source>
        <comment>FormArchive</comment>
        <translation>Конец нетарированных значений</translation>
    </message>
    <message>
        <source>Incorrect value of weight.</source>
        <comment>AnalysisProductivity</comment>
        <translation>Неверное значение веса.</translation>
    </message>
    <message>
        <source>Incorrect value of duration.</source>
        <comment>AnalysisProductivity</comment>
        <translation>Неверное значение длительности.</translation>
    </message>
    <message>
        <source>System errors: </source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Системные ошибки: </translation>
    </message>
    <message>
        <source>MI-%1</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>МИ-%1</translation>
    </message>
    <message>
        <source> to %1</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation> на %1</translation>
    </message>
    <message>
        <source>Menu level %1 was changed to %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Уровень меню %1 изменён на %2</translation>
    </message>
    <message>
        <source>Switching off the device</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Выключение прибора</translation>
    </message>
    <message>
        <source> (emergency)</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation> (аварийное)</translation>
    </message>
    <message>
        <source>Switching lock relay</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Переключение реле блокировки</translation>
    </message>
    <message>
        <source>Switching inversion relay</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Переключение реле инверсии</translation>
    </message>
    <message>
        <source>CURRENT</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>ТОКОВЫЙ</translation>
    </message>
    <message>
        <source>TENSOMETRIC</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>ТЕНЗОМЕТРИЧЕСКИЙ</translation>
    </message>
    <message>
        <source>On channel %1 the sensor type was changed to %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>На канале %1 тип датчика изменён на %2</translation>
    </message>
    <message>
        <source>WINTER</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>ЗИМНЕЕ</translation>
    </message>
    <message>
        <source>SUMMER</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>ЛЕТНЕЕ</translation>
    </message>
    <message>
        <source>Automatic transition to %1 time</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Автоматический переход на %1 время</translation>
    </message>
    <message>
        <source>Change the mode of transferring the clock to state %1</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Режим перевода часов изменён на %1</translation>
    </message>
    <message>
        <source>On channel %1 the stabilization option was changed to %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>На канале %1 режим стабилизации изменён на %2</translation>
    </message>
    <message>
        <source>On channel %1 auto installation option of zero was changed to %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>На канале %1 автоустановка нуля изменена на %2</translation>
    </message>
    <message>
        <source>Changing the brigade code</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменение кода бригады</translation>
    </message>
    <message>
        <source>Changing the brigade code from %1</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменение кода бригады с %1</translation>
    </message>
    <message>
        <source>Changing the brigade code from %1 to %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменение кода бригады с %1 на %2</translation>
    </message>
    <message>
        <source>Changing the field code</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменение кода месторождения</translation>
    </message>
    <message>
        <source>Changing the field code from %1</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменение кода месторождения с %1</translation>
    </message>
    <message>
        <source>Changing the cluster code</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменение кода куста</translation>
    </message>
    <message>
        <source>Changing the cluster code from %1</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменение кода куста с %1</translation>
    </message>
    <message>
        <source>Changing the well code</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменение кода скважины</translation>
    </message>
    <message>
        <source>Changing the well code from %1</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменение кода скважины с %1</translation>
    </message>
    <message>
        <source>Key selection </source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Выбор ключа </translation>
    </message>
    <message>
        <source>Entering correct PIN-code</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Ввод правильного PIN-кода</translation>
    </message>
    <message>
        <source> (level of drilling master)</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation> (уровень бурового мастера)</translation>
    </message>
    <message>
        <source> (level of specialist of the service KiP)</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation> (уровень специалиста службы КиП)</translation>
    </message>
    <message>
        <source> (level of administrator)</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation> (уровень администратора)</translation>
    </message>
    <message>
        <source>Saving calibration: channel </source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Сохранение тарировки: канал </translation>
    </message>
    <message>
        <source>, table </source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>, таблица </translation>
    </message>
    <message>
        <source>Switching calibration tables: channel </source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Переключение таблиц тарировки: канал </translation>
    </message>
    <message>
        <source>Channel calibration table: </source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Таблица тарировки канала: </translation>
    </message>
    <message>
        <source>Change of the lower limit value of channel %1 by %2 %3</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Изменение нижнего предельного значения канала %1 на %2 %3</translation>
    </message>
    <message>
        <source>Change of the higher limit value of channel %1 by %2 %3</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Изменение верхнего предельного значения канала %1 на %2 %3</translation>
    </message>
    <message>
        <source>Change of the lower alarm value of channel %1 by %2 %3</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Изменение нижнего аварийного значения канала %1 на %2 %3</translation>
    </message>
    <message>
        <source>Change of the higher alarm value of channel %1 by %2 %3</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Изменение верхнего аварийного значения канала %1 на %2 %3</translation>
    </message>
    <message>
        <source>Switching off the device (normal)</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Выключение прибора (штатное)</translation>
    </message>
    <message>
        <source>Error: </source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Ошибка: </translation>
    </message>
    <message>
        <source>Entering incorrect PIN-code</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Ввод неверного ПИН-кода</translation>
    </message>
    <message>
        <source>Installation 0 on channel %1</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Установка 0 на канале %1</translation>
    </message>
    <message>
        <source>Switching state lock relays. Relays in the on state: </source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Переключение состояния реле блокировок. Включённые реле: </translation>
    </message>
    <message>
        <source>Switching inversion relays. Inverted relays: </source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Переключение реле инверсии. Инвертированные реле: </translation>
    </message>
    <message>
        <source>Change settings: </source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Изменение настроек: </translation>
    </message>
    <message>
        <source> from %1</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation> с %1</translation>
    </message>
    <message>
        <source>check locks for 3 sec. Checked relays: </source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>проверка блокировок на 3 с. Проверенные реле: </translation>
    </message>
    <message>
        <source>Archive record</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Запись архива</translation>
    </message>
    <message>
        <source>Key selection %1</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Выбор ключа %1</translation>
    </message>
    <message>
        <source>Start device</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Включение прибора</translation>
    </message>
    <message>
        <source>System errors</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Системные ошибки</translation>
    </message>
    <message>
        <source>Limit values of channels were remotely changed</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Уставки пределов каналов изменены удалённо</translation>
    </message>
    <message>
        <source>Alarm values of channels were remotely changed</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Аварийные уставки каналов изменены удалённо</translation>
    </message>
    <message>
        <source>Point position of channels were remotely changed</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Положение точки каналов изменено удалённо</translation>
    </message>
    <message>
        <source>Channels type were remotely changed</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Типы каналов изменены удалённо</translation>
    </message>
    <message>
        <source>The values of channel delays were remotely changed</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Задержки каналов изменены удалённо</translation>
    </message>
    <message>
        <source>The dimensions of the channel levers were remotely changed</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Размеры плеч каналов изменены удалённо</translation>
    </message>
    <message>
        <source>The types of channel sensors were remotely changed</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Типы датчиков каналов изменены удалённо</translation>
    </message>
    <message>
        <source>Firmware update in the device</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Обновление прошивки прибора</translation>
    </message>
    <message>
        <source>Recovering firmware in the device</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Восстановление прошивки прибора</translation>
    </message>
    <message>
        <source>The boundary values of the channels were remotely changed</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Граничные значения каналов изменены удалённо</translation>
    </message>
    <message>
        <source>Restore device settings</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Восстановление настроек прибора</translation>
    </message>
    <message>
        <source>Changing the time in the device</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменение времени в приборе</translation>
    </message>
    <message>
        <source>Remote change of time in the device</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Удалённое изменение времени в приборе</translation>
    </message>
    <message>
        <source>Automatic clock translation</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Автоматический перевод часов</translation>
    </message>
    <message>
        <source>Remote codes change</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Удалённое изменение кодов</translation>
    </message>
    <message>
        <source>Unlocking</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Разблокировка</translation>
    </message>
    <message>
        <source>Remote configuration of channels</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Удалённая настройка каналов</translation>
    </message>
    <message>
        <source>Changing object codes</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменение кодов объекта</translation>
    </message>
    <message>
        <source>Record the archive on an external drive</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Запись архива на внешний накопитель</translation>
    </message>
    <message>
        <source>Changing lock relay of channel %1</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменение реле блокировки канала %1</translation>
    </message>
    <message>
        <source>The value of channel %1 was changed</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменено значение канала %1</translation>
    </message>
    <message>
        <source>Limit value of channel %1 was changed</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменена уставка предела канала %1</translation>
    </message>
    <message>
        <source>Alarm value of channel %1 was changed</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменена аварийная уставка канала %1</translation>
    </message>
    <message>
        <source>Installation 0 on channel %1</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Установка 0 на канале %1</translation>
    </message>
    <message>
        <source>Channel %1 changed the size of the lever</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Канал %1: изменён размер плеча</translation>
    </message>
    <message>
        <source>The boundary value of channel %1 was changed</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменено граничное значение канала %1</translation>
    </message>
    <message>
        <source>Limit values of channel %1 were changed</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Изменены уставки канала %1</translation>
    </message>
    <message>
        <source>The configuration of channel %1 was changed remotely</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Конфигурация канала %1 изменена удалённо</translation>
    </message>
    <message>
        <source>Point position of channel %1 was changed to %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Положение точки канала %1 изменено на %2</translation>
    </message>
    <message>
        <source>Channel type of %1 was changed to %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Тип канала %1 изменён на %2</translation>
    </message>
    <message>
        <source>The delay of the channel %1 was changed to %2 sec</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Задержка канала %1 изменена на %2 с</translation>
    </message>
    <message>
        <source>On channel %1 the value of the relay setting was changed to %2 by the limit value</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>На канале %1 уставка реле по пределу изменена на %2</translation>
    </message>
    <message>
        <source>On channel %1 the value of the relay setting was changed to %2 by the alarm value</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>На канале %1 уставка реле по аварии изменена на %2</translation>
    </message>
    <message>
        <source>Channel %1 changed the calibration table for %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Канал %1: таблица тарировки изменена на %2</translation>
    </message>
    <message>
        <source>Channel %1 calibrated to %2 table</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Канал %1 оттарирован по таблице %2</translation>
    </message>
    <message>
        <source>On channel %1 the inversion value of the relay was changed to %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>На канале %1 инверсия реле изменена на %2</translation>
    </message>
    <message>
        <source>On channel %1 the correction factor of the value was changed by %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>На канале %1 коэффициент коррекции значения изменён на %2</translation>
    </message>
    <message>
        <source>On channel %1 the function of the correction factor was changed to %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>На канале %1 функция коэффициента коррекции изменена на %2</translation>
    </message>
    <message>
        <source>On channel %1 the zero level was changed to %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>На канале %1 уровень нуля изменён на %2</translation>
    </message>
    <message>
        <source>On channel %1 the zero setting limit was changed to %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>На канале %1 предел установки нуля изменён на %2</translation>
    </message>
    <message>
        <source>On channel %1 the initial value was changed to %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>На канале %1 начальное значение изменено на %2</translation>
    </message>
    <message>
        <source>On channel %1 the stabilization value was changed to %2</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>На канале %1 значение стабилизации изменено на %2</translation>
    </message>
    <message>
        <source>Resetting the device settings with code %1</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Сброс настроек прибора с кодом %1</translation>
    </message>
    <message>
        <source>Saving configuration %1</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Сохранение конфигурации %1</translation>
    </message>
    <message>
        <source>Restore configuration %1</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Восстановление конфигурации %1</translation>
    </message>
    <message>
        <source>Change the lock of the scoreboard to %1</source>
        <comment>KVT80Model7ResponceAnalyzerConstant</comment>
        <translation>Блокировка табло изменена на %1</translation>
    </message>
    <message>
        <source>Switching-on the device</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Включение прибора</translation>
    </message>
    <message>
        <source>Enter an incorrect administrator password</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Введён неверный пароль администратора</translation>
    </message>
    <message>
        <source>Saving configuration</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Сохранение конфигурации</translation>
    </message>
    <message>
        <source>Configuration changed</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Конфигурация изменена</translation>
    </message>
    <message>
        <source>Damaged structure framAC is restored from the copy</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Повреждённая структура framAC восстановлена из копии</translation>
    </message>
    <message>
        <source>Copy of the structure framAC is faulty - initialize the structure framAC</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Копия структуры framAC неисправна - инициализация структуры framAC</translation>
    </message>
    <message>
        <source>Damaged structure framSP is restored from the copy</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Повреждённая структура framSP восстановлена из копии</translation>
    </message>
    <message>
        <source>Copy of the structure framSP is faulty - initialize the structure framSP</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Копия структуры framSP неисправна - инициализация структуры framSP</translation>
    </message>
    <message>
        <source>Changed the number of archive parameters</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Изменено число параметров архива</translation>
    </message>
    <message>
        <source>Not enough memory (memory allocation error)</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Недостаточно памяти (ошибка выделения памяти)</translation>
    </message>
    <message>
        <source>RTC initialization error</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Ошибка инициализации часов</translation>
    </message>
    <message>
        <source>Incorrect configuration (checksum of configuration)</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Неверная конфигурация (контрольная сумма конфигурации)</translation>
    </message>
    <message>
        <source>Wrong or missing source script code</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Неверный или отсутствующий исходный код скрипта</translation>
    </message>
    <message>
        <source>Wrong or missing CC script code</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Неверный или отсутствующий код CC скрипта</translation>
    </message>
    <message>
        <source>Error writing to FLASH</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Ошибка записи во FLASH</translation>
    </message>
    <message>
        <source>Requires configuration through the SETUP</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Требуется настройка через SETUP</translation>
    </message>
    <message>
        <source>Application initialization error</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Ошибка инициализации приложения</translation>
    </message>
    <message>
        <source>Internal error RS485</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Внутренняя ошибка RS485</translation>
    </message>
    <message>
        <source>Switching off the device (emergency)</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Выключение прибора (аварийное)</translation>
    </message>
    <message>
        <source>The only measuring module in the system does not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Единственный измерительный модуль системы не работает</translation>
    </message>
    <message>
        <source>MI1 does not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ1 не работает</translation>
    </message>
    <message>
        <source>MI2 does not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ2 не работает</translation>
    </message>
    <message>
        <source>MI1, MI2 do not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ1, МИ2 не работают</translation>
    </message>
    <message>
        <source>MI3 does not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ3 не работает</translation>
    </message>
    <message>
        <source>MI1, MI3 do not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ1, МИ3 не работают</translation>
    </message>
    <message>
        <source>MI2, MI3 do not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ2, МИ3 не работают</translation>
    </message>
    <message>
        <source>MI1, MI2, MI3 do not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ1, МИ2, МИ3 не работают</translation>
    </message>
    <message>
        <source>MI4 does not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ4 не работает</translation>
    </message>
    <message>
        <source>MI1, MI4 do not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ1, МИ4 не работают</translation>
    </message>
    <message>
        <source>MI2, MI4 do not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ2, МИ4 не работают</translation>
    </message>
    <message>
        <source>MI1, MI2, MI4 do not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ1, МИ2, МИ4 не работают</translation>
    </message>
    <message>
        <source>MI3, MI4 do not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ3, МИ4 не работают</translation>
    </message>
    <message>
        <source>MI1, MI3, MI4 do not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ1, МИ3, МИ4 не работают</translation>
    </message>
    <message>
        <source>MI2, MI3, MI4 do not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ2, МИ3, МИ4 не работают</translation>
    </message>
    <message>
        <source>MI1, MI2, MI3, MI4 do not work</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>МИ1, МИ2, МИ3, МИ4 не работают</translation>
    </message>
    <message>
        <source>brigade code</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>код бригады</translation>
    </message>
    <message>
        <source>work code</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>код работы</translation>
    </message>
    <message>
        <source>cluster</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>куст</translation>
    </message>
    <message>
        <source>well</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>скважина</translation>
    </message>
    <message>
        <source>field</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>месторождение</translation>
    </message>
    <message>
        <source>date</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>дата</translation>
    </message>
    <message>
        <source>time</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>время</translation>
    </message>
    <message>
        <source>turning off the siren</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>отключение сирены</translation>
    </message>
    <message>
        <source>removing blocks for 10 sec.</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>снятие блокировок на 10 с</translation>
    </message>
    <message>
        <source>exiting the mode of depth correction</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>выход из режима коррекции глубины</translation>
    </message>
    <message>
        <source>entering the mode tool depth correction</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>вход в режим коррекции глубины инструмента</translation>
    </message>
    <message>
        <source>entering the mode depth of face correction</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>вход в режим коррекции глубины забоя</translation>
    </message>
    <message>
        <source>object (cluster, well, field)</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>объект (куст, скважина, месторождение)</translation>
    </message>
    <message>
        <source>remote installation of user codes</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>удалённая установка кодов пользователя</translation>
    </message>
    <message>
        <source>remote installation of date and time</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>удалённая установка даты и времени</translation>
    </message>
    <message>
        <source>remote installation of information of channels</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>удалённая установка сведений о каналах</translation>
    </message>
    <message>
        <source>Change the settings of the lock relay: channel %1 (lower: alarm %2, limit %3; higher: alarm %4, limit %5)</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Изменение настроек реле блокировки: канал %1 (нижние: авария %2, предел %3; верхние: авария %4, предел %5)</translation>
    </message>
    <message>
        <source>Anchor test (with pull </source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Испытание якоря (с натяжением </translation>
    </message>
    <message>
        <source>The thresholds must keep this order: low alarm value ≤ low limit value &lt; high limit value ≤ high alarm value.</source>
        <comment>FormChannelsSettings</comment>
        <translation>Пороги должны идти в таком порядке: нижнее значение аварии ≤ нижнее значение предела &lt; верхнее значение предела ≤ верхнее значение аварии.</translation>
    </message>
    <message>
        <source>The limit value must be from 0 up to the alarm value.</source>
        <comment>FormChannelsSettings</comment>
        <translation>Значение предела должно быть от 0 до значения аварии.</translation>
    </message>
    <message>
        <source>Enter a value from %1 to %2.</source>
        <comment>SpinBoxRangeGuard</comment>
        <translation>Введите значение от %1 до %2.</translation>
    </message>
    <message>
        <source>Enter a valid value.</source>
        <comment>SpinBoxRangeGuard</comment>
        <translation>Введите допустимое значение.</translation>
    </message>
    <message>
        <source>A port given to the service at its start is used instead of this one until the service restarts without it.</source>
        <comment>CFormServerSettings</comment>
        <translation>Порт, заданный серверу при запуске, используется вместо этого, пока сервер не будет перезапущен без него.</translation>
    </message>
    <message>
        <source>in use: %1</source>
        <comment>CFormServerSettings</comment>
        <translation>используется: %1</translation>
    </message>
    <message>
        <source>Another upload is running. Press OK again once it has finished.</source>
        <comment>mainformoxtmanager</comment>
        <translation>Выполняется другая загрузка. Нажмите OK ещё раз, когда она завершится.</translation>
    </message>
    <message>
        <source>Gear shift into: %1. Channel: %2</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Переключение передачи: %1. Канал: %2</translation>
    </message>
    <message>
        <source>low</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>пониженная</translation>
    </message>
    <message>
        <source>high</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>повышенная</translation>
    </message>
    <message>
        <source>lower alarm</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>нижняя аварийная</translation>
    </message>
    <message>
        <source>lower limit</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>нижняя предельная</translation>
    </message>
    <message>
        <source>higher limit</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>верхняя предельная</translation>
    </message>
    <message>
        <source>higher alarm</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>верхняя аварийная</translation>
    </message>
    <message>
        <source>Change the settings of the lock relay. Channel: %1. Relay %2. Limit: %3. State: %4</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Изменение настроек реле блокировки. Канал: %1. Реле %2. Уставка: %3. Состояние: %4</translation>
    </message>
    <message>
        <source>on</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>вкл.</translation>
    </message>
    <message>
        <source>off</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>выкл.</translation>
    </message>
    <message>
        <source>Switching state channel %1: %2</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Переключение состояния канала %1: %2</translation>
    </message>
    <message>
        <source>normal</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>норма</translation>
    </message>
    <message>
        <source>limit</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>предел</translation>
    </message>
    <message>
        <source>alarm</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>авария</translation>
    </message>
    <message>
        <source>Exceeding the alarm value on channel %1: %2 (Alarm: %3)</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Превышение аварийного значения на канале %1: %2 (авария: %3)</translation>
    </message>
    <message>
        <source>Exceeding the limit value on channel %1: %2 (Limit: %3)</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Превышение предельного значения на канале %1: %2 (предел: %3)</translation>
    </message>
    <message>
        <source>Channel (%1) value returned to normal: %2</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Значение канала (%1) вернулось в норму: %2</translation>
    </message>
    <message>
        <source>Set new overpull limit: %1 tf</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Установлен новый предел затяжки: %1 тс</translation>
    </message>
    <message>
        <source>Set new landing limit: %1 tf</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Установлен новый предел посадки: %1 тс</translation>
    </message>
    <message>
        <source>Hook weight %1 tf more than overpull limit</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Вес на крюке %1 тс больше предела затяжки</translation>
    </message>
    <message>
        <source>Hook weight %1 tf less than landing limit</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Вес на крюке %1 тс меньше предела посадки</translation>
    </message>
    <message>
        <source>: the monitor displays a message about exceeding</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>: на мониторе сообщение о превышении</translation>
    </message>
    <message>
        <source>: &quot;Acknowledge&quot; button pressed</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>: нажата кнопка «Квитировать»</translation>
    </message>
    <message>
        <source>Rotor selection %1</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Выбор ротора %1</translation>
    </message>
    <message>
        <source>Edited parameter &quot;Cordage hours&quot; %1</source>
        <comment>KVT80Model14ResponceAnalyzerConstant</comment>
        <translation>Изменён параметр «Наработка каната» %1</translation>
    </message>
    <message>
        <source>System errors of measuring modules</source>
        <comment>EventKindLabel</comment>
        <translation>Системные ошибки измерительных модулей</translation>
    </message>
    <message>
        <source>Changing lock relay of a channel</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение реле блокировки канала</translation>
    </message>
    <message>
        <source>Change of a channel value</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение значения канала</translation>
    </message>
    <message>
        <source>Change of a channel limit value</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение уставки предела канала</translation>
    </message>
    <message>
        <source>Change of a channel alarm value</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение аварийной уставки канала</translation>
    </message>
    <message>
        <source>Change of a channel point position</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение положения точки канала</translation>
    </message>
    <message>
        <source>Change of a channel type</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение типа канала</translation>
    </message>
    <message>
        <source>Change of a channel delay</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение задержки канала</translation>
    </message>
    <message>
        <source>Change of a channel relay setting by the limit value</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение уставки реле канала по пределу</translation>
    </message>
    <message>
        <source>Change of a channel relay setting by the alarm value</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение уставки реле канала по аварии</translation>
    </message>
    <message>
        <source>Installation 0 on a channel</source>
        <comment>EventKindLabel</comment>
        <translation>Установка 0 на канале</translation>
    </message>
    <message>
        <source>Change of a channel calibration table</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение таблицы тарировки канала</translation>
    </message>
    <message>
        <source>Channel calibration by a table</source>
        <comment>EventKindLabel</comment>
        <translation>Тарировка канала по таблице</translation>
    </message>
    <message>
        <source>Change of a channel lever size</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение размера плеча канала</translation>
    </message>
    <message>
        <source>Change of a channel sensor type</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение типа датчика канала</translation>
    </message>
    <message>
        <source>Change of a channel relay inversion</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение инверсии реле канала</translation>
    </message>
    <message>
        <source>Change of a channel boundary value</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение граничного значения канала</translation>
    </message>
    <message>
        <source>Resetting the device settings</source>
        <comment>EventKindLabel</comment>
        <translation>Сброс настроек прибора</translation>
    </message>
    <message>
        <source>Saving a configuration</source>
        <comment>EventKindLabel</comment>
        <translation>Сохранение конфигурации</translation>
    </message>
    <message>
        <source>Restoring a configuration</source>
        <comment>EventKindLabel</comment>
        <translation>Восстановление конфигурации</translation>
    </message>
    <message>
        <source>Automatic transition to summer or winter time</source>
        <comment>EventKindLabel</comment>
        <translation>Автоматический переход на летнее или зимнее время</translation>
    </message>
    <message>
        <source>Change of the clock transfer mode</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение режима перевода часов</translation>
    </message>
    <message>
        <source>Change of a menu level</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение уровня меню</translation>
    </message>
    <message>
        <source>Change of the scoreboard lock</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение блокировки табло</translation>
    </message>
    <message>
        <source>Change of a channel correction factor</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение коэффициента коррекции канала</translation>
    </message>
    <message>
        <source>Change of a channel correction factor function</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение функции коэффициента коррекции канала</translation>
    </message>
    <message>
        <source>Change of a channel zero level</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение уровня нуля канала</translation>
    </message>
    <message>
        <source>Change of a channel zero setting limit</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение предела установки нуля канала</translation>
    </message>
    <message>
        <source>Change of a channel initial value</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение начального значения канала</translation>
    </message>
    <message>
        <source>Change of a channel stabilization value</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение значения стабилизации канала</translation>
    </message>
    <message>
        <source>Change of a channel stabilization option</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение режима стабилизации канала</translation>
    </message>
    <message>
        <source>Change of a channel zero auto installation option</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение автоустановки нуля канала</translation>
    </message>
    <message>
        <source>Change of channel limit values</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение уставок канала</translation>
    </message>
    <message>
        <source>Remote change of a channel configuration</source>
        <comment>EventKindLabel</comment>
        <translation>Удалённое изменение конфигурации канала</translation>
    </message>
    <message>
        <source>Channel calibration table</source>
        <comment>EventKindLabel</comment>
        <translation>Таблица тарировки канала</translation>
    </message>
    <message>
        <source>Saving a channel calibration</source>
        <comment>EventKindLabel</comment>
        <translation>Сохранение тарировки канала</translation>
    </message>
    <message>
        <source>Switching channel calibration tables</source>
        <comment>EventKindLabel</comment>
        <translation>Переключение таблиц тарировки канала</translation>
    </message>
    <message>
        <source>Change of a channel lower limit value</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение нижней уставки предела канала</translation>
    </message>
    <message>
        <source>Change of a channel higher limit value</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение верхней уставки предела канала</translation>
    </message>
    <message>
        <source>Change of a channel lower alarm value</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение нижней аварийной уставки канала</translation>
    </message>
    <message>
        <source>Change of a channel higher alarm value</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение верхней аварийной уставки канала</translation>
    </message>
    <message>
        <source>Change of the lock relay settings of a channel</source>
        <comment>EventKindLabel</comment>
        <translation>Изменение настроек реле блокировки канала</translation>
    </message>
    <message>
        <source>Key selection</source>
        <comment>EventKindLabel</comment>
        <translation>Выбор ключа</translation>
    </message>
    <message>
        <source>Anchor test</source>
        <comment>EventKindLabel</comment>
        <translation>Испытание якоря</translation>
    </message>
    <message>
        <source>The service refused the login &quot;%1&quot;: the connection has no password for it.</source>
        <comment>mainformoxtmanager</comment>
        <translation>Сервис отклонил вход под именем &quot;%1&quot;: у подключения нет для него пароля.</translation>
    </message>
    <message>
        <source>The service refused the login &quot;%1&quot; with the password the connection holds.</source>
        <comment>mainformoxtmanager</comment>
        <translation>Сервис отклонил вход под именем &quot;%1&quot; с паролем, сохранённым в подключении.</translation>
    </message>
    <message>
        <source>On its first start the service writes the built-in administrator's password to R-7092/Configurations/InitialAdministratorPassword under its data folder, a file only the service's account may read; the service's log names the file.</source>
        <comment>mainformoxtmanager</comment>
        <translation>При первом запуске сервис записывает пароль встроенного администратора в файл R-7092/Configurations/InitialAdministratorPassword в своей папке данных; читать его может только учётная запись сервиса, путь к файлу назван в журнале сервиса.</translation>
    </message>
    <message>
        <source>No sound device is available here: alarms cannot sound, they show by their colour.</source>
        <comment>mainformoxtmanager</comment>
        <translation>Здесь нет звукового устройства: тревоги не звучат, они видны по цвету.</translation>
    </message>
    <message>
        <source>No program to open the file was found. The file was saved:</source>
        <comment>DesktopOpen</comment>
        <translation>Не найдена программа, чтобы открыть файл. Файл сохранён:</translation>
    </message>
    <message>
        <source>Statistics</source>
        <comment>DeviceConnectionsWidget</comment>
        <translation>Статистика</translation>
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
    <name>WidgetCodesView</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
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
<context>
    <name>DialogArchive</name>
    <message>
        <source>Archive</source>
        <translation>Архив</translation>
    </message>
    <message>
        <source>Server connection:</source>
        <translation>Подключение к серверу:</translation>
    </message>
    <message>
        <source>Interval of dates</source>
        <translation>Интервал дат</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>С:</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>По:</translation>
    </message>
    <message>
        <source>Type of information:</source>
        <translation>Тип информации:</translation>
    </message>
    <message>
        <source>Subdivision:</source>
        <translation>Подразделение:</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Смена</translation>
    </message>
    <message>
        <source>Start:</source>
        <translation>Начало:</translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation>Длительность:</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Дата:</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Brigade:</source>
        <translation>Бригада:</translation>
    </message>
    <message>
        <source>Work:</source>
        <translation>Работа:</translation>
    </message>
    <message>
        <source>Field:</source>
        <translation>Месторождение:</translation>
    </message>
    <message>
        <source>Cluster:</source>
        <translation>Куст:</translation>
    </message>
    <message>
        <source>Well:</source>
        <translation>Скважина:</translation>
    </message>
    <message>
        <source>Camera number</source>
        <translation>Номер камеры</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>События</translation>
    </message>
    <message>
        <source>Works</source>
        <translation>Работы</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Analysis</source>
        <translation>Анализ</translation>
    </message>
</context>
<context>
    <name>WidgetDevicesConnections</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
</context>
<context>
    <name>TrendsHeader</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Server connection:</source>
        <translation>Подключение к серверу:</translation>
    </message>
    <message>
        <source>Type of information:</source>
        <translation>Тип информации:</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
</context>
<context>
    <name>WidgetTrends</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Server connection:</source>
        <translation>Подключение к серверу:</translation>
    </message>
    <message>
        <source>Type of information:</source>
        <translation>Тип информации:</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
</context>
<context>
    <name>CTrendsTabWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
</context>
<context>
    <name>DialogSingleTrends</name>
    <message>
        <source>Trends</source>
        <translation>Тренды</translation>
    </message>
</context>
<context>
    <name>DialogTrends</name>
    <message>
        <source>Trends</source>
        <translation>Тренды</translation>
    </message>
</context>
<context>
    <name>DialogVideoPanel</name>
    <message>
        <source>Video panel</source>
        <translation>Видеопанель</translation>
    </message>
</context>
<context>
    <name>DialogVideoArchive</name>
    <message>
        <source>Video archive</source>
        <translation>Видеоархив</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>CFormVideoArchive</name>
    <message>
        <source>For this time moment data is not available.</source>
        <translation>На этот момент времени данные отсутствуют.</translation>
    </message>
</context>
<context>
    <name>CManagerPrintDialog</name>
    <message>
        <source>Preview</source>
        <translation>Предварительный просмотр</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Расположение</translation>
    </message>
    <message>
        <source>Orientation:</source>
        <translation>Ориентация:</translation>
    </message>
    <message>
        <source>Image resolution (dpi):</source>
        <translation>Разрешение изображения (dpi):</translation>
    </message>
    <message>
        <source>Save to pdf</source>
        <translation>Сохранить в pdf</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>Tabular data</source>
        <translation>Табличные данные</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Works</source>
        <translation>Работы</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>События</translation>
    </message>
    <message>
        <source>Analysis</source>
        <translation>Анализ</translation>
    </message>
    <message>
        <source>Tabular data on one page</source>
        <translation>Табличные данные на одной странице</translation>
    </message>
    <message>
        <source>All channels on different graphic</source>
        <translation>Все каналы на разных графиках</translation>
    </message>
    <message>
        <source>Axis color</source>
        <translation>Цвет осей</translation>
    </message>
    <message>
        <source>Transparent axes</source>
        <translation>Прозрачные оси</translation>
    </message>
    <message>
        <source>Painted axis</source>
        <translation>Закрашенные оси</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
</context>
<context>
    <name>ManagerPrintDialog</name>
    <message>
        <source>Full</source>
        <translation>Целиком</translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>Альбомная</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Книжная</translation>
    </message>
    <message>
        <source>Brigade</source>
        <translation>Бригада</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>Месторождение</translation>
    </message>
    <message>
        <source>Cluster</source>
        <translation>Куст</translation>
    </message>
    <message>
        <source>Well</source>
        <translation>Скважина</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Save to PDF</source>
        <translation>Сохранить в PDF</translation>
    </message>
    <message>
        <source>Saving</source>
        <translation>Сохранение</translation>
    </message>
    <message>
        <source>Report was saved</source>
        <translation>Отчёт сохранён</translation>
    </message>
    <message>
        <source>Report was not saved.</source>
        <translation>Отчёт не сохранён.</translation>
    </message>
    <message>
        <source>OXT Manager </source>
        <translation>OXT Менеджер </translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Начало</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Окончание</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Длительность</translation>
    </message>
    <message>
        <source>Works</source>
        <translation>Работы</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>Работа</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>События</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Событие</translation>
    </message>
    <message>
        <source>Analysis</source>
        <translation>Анализ</translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation>Параметр</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Total time</source>
        <translation>Общее время</translation>
    </message>
    <message>
        <source>Productive time</source>
        <translation>Производительное время</translation>
    </message>
    <message>
        <source>Unproductive time</source>
        <translation>Непроизводительное время</translation>
    </message>
</context>
<context>
    <name>DialogUsers</name>
    <message>
        <source>Users</source>
        <translation>Пользователи</translation>
    </message>
    <message>
        <source>Server connection:</source>
        <translation>Подключение к серверу:</translation>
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
<context>
    <name>DialogAddChangeUser</name>
    <message>
        <source>Add user</source>
        <translation>Добавить пользователя</translation>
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
        <source>Description:</source>
        <translation>Описание:</translation>
    </message>
    <message>
        <source>Subdivision:</source>
        <translation>Подразделение:</translation>
    </message>
    <message>
        <source>Choose all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Leave empty to keep the password</source>
        <translation>Оставьте пустым, чтобы не менять пароль</translation>
    </message>
</context>
<context>
    <name>FormSelectDevice</name>
    <message>
        <source>Choose the device of the data</source>
        <translation>Выбор прибора для данных</translation>
    </message>
    <message>
        <source>Model %1, number %2, release %3, serial %4</source>
        <translation>Модель %1, номер %2, выпуск %3, серия %4</translation>
    </message>
    <message>
        <source>Not named in the file</source>
        <translation>В файле не указан</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Прибор</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Заводской номер</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Файл:</translation>
    </message>
    <message>
        <source>Device in the file:</source>
        <translation>Прибор в файле:</translation>
    </message>
    <message>
        <source>Server connection:</source>
        <translation>Подключение к серверу:</translation>
    </message>
    <message>
        <source>Subdivision:</source>
        <translation>Подразделение:</translation>
    </message>
    <message>
        <source>Camera number:</source>
        <translation>Номер камеры:</translation>
    </message>
    <message>
        <source>Files:</source>
        <translation>Файлы:</translation>
    </message>
    <message>
        <source>Not chosen</source>
        <translation>Не выбрано</translation>
    </message>
    <message>
        <source>Preparing the files...</source>
        <translation>Подготовка файлов...</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) ready to be sent</source>
        <translation>
            <numerusform>%n файл готов к отправке</numerusform>
            <numerusform>%n файла готовы к отправке</numerusform>
            <numerusform>%n файлов готовы к отправке</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DialogAddChangeDevice</name>
    <message>
        <source>Server connection:</source>
        <translation>Подключение к серверу:</translation>
    </message>
    <message>
        <source>Subdivision:</source>
        <translation>Подразделение:</translation>
    </message>
    <message>
        <source>Device type:</source>
        <translation>Тип устройства:</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Connection type:</source>
        <translation>Тип подключения:</translation>
    </message>
    <message>
        <source>Interview</source>
        <translation>Опрос</translation>
    </message>
    <message>
        <source>Interview timeout (sec.):</source>
        <translation>Период опроса (сек.):</translation>
    </message>
    <message>
        <source>Wait answer timeout (sec.):</source>
        <translation>Ожидание ответа (сек.):</translation>
    </message>
    <message>
        <source>Attempts of resend data:</source>
        <translation>Попыток повторной передачи:</translation>
    </message>
    <message>
        <source>Enable interview</source>
        <translation>Включить опрос</translation>
    </message>
    <message>
        <source>Geo</source>
        <translation>Гео</translation>
    </message>
    <message>
        <source>Latitude:</source>
        <translation>Широта:</translation>
    </message>
    <message>
        <source>Longtitude:</source>
        <translation>Долгота:</translation>
    </message>
    <message>
        <source>Use geo-objects data</source>
        <translation>Использовать данные геообъектов</translation>
    </message>
    <message>
        <source>Graphics</source>
        <translation>Графика</translation>
    </message>
    <message>
        <source>Icon:</source>
        <translation>Значок:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>OXTGui::CFormAddChangeDevice</name>
    <message>
        <source>The service sent this device incomplete: it cannot be changed here.</source>
        <comment>FormAddChangeDevice</comment>
        <translation>Служба прислала это устройство не полностью: здесь его изменить нельзя.</translation>
    </message>
    <message>
        <source>Please, wait.
Information about available COM ports is collecting...</source>
        <comment>FormAddChangeDevice</comment>
        <translation>Пожалуйста, подождите.
Собираются сведения о доступных COM-портах...</translation>
    </message>
    <message>
        <source>Wait timeout is expired.
Information about available COM ports isn&apos;t collected.</source>
        <comment>FormAddChangeDevice</comment>
        <translation>Время ожидания истекло.
Сведения о доступных COM-портах не получены.</translation>
    </message>
    <message>
        <source>A device with the specified serial number and connection type has already been added to the system</source>
        <comment>FormAddChangeDevice</comment>
        <translation>Устройство с указанным серийным номером и типом подключения уже добавлено в систему</translation>
    </message>
</context>
<context>
    <name>WidgetComParameters</name>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Baud rate (bit/sec.):</source>
        <translation>Скорость (бит/сек.):</translation>
    </message>
    <message>
        <source>Data bits:</source>
        <translation>Биты данных:</translation>
    </message>
    <message>
        <source>Direction:</source>
        <translation>Направление:</translation>
    </message>
    <message>
        <source>Flow control:</source>
        <translation>Управление потоком:</translation>
    </message>
    <message>
        <source>Parity:</source>
        <translation>Чётность:</translation>
    </message>
    <message>
        <source>Stop bits:</source>
        <translation>Стоповые биты:</translation>
    </message>
</context>
<context>
    <name>OXTGui::CComParametersWidget</name>
    <message>
        <source>Input</source>
        <comment>ComParametersWidget</comment>
        <translation>Ввод</translation>
    </message>
    <message>
        <source>Output</source>
        <comment>ComParametersWidget</comment>
        <translation>Вывод</translation>
    </message>
    <message>
        <source>All directions</source>
        <comment>ComParametersWidget</comment>
        <translation>Все направления</translation>
    </message>
    <message>
        <source>No control</source>
        <comment>ComParametersWidget</comment>
        <translation>Без управления</translation>
    </message>
    <message>
        <source>Hardware</source>
        <comment>ComParametersWidget</comment>
        <translation>Аппаратное</translation>
    </message>
    <message>
        <source>Software</source>
        <comment>ComParametersWidget</comment>
        <translation>Программное</translation>
    </message>
    <message>
        <source>No</source>
        <comment>ComParametersWidget</comment>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Even</source>
        <comment>ComParametersWidget</comment>
        <translation>Чёт</translation>
    </message>
    <message>
        <source>Odd</source>
        <comment>ComParametersWidget</comment>
        <translation>Нечёт</translation>
    </message>
    <message>
        <source>Space</source>
        <comment>ComParametersWidget</comment>
        <translation>Пробел</translation>
    </message>
    <message>
        <source>Mark</source>
        <comment>ComParametersWidget</comment>
        <translation>Маркер</translation>
    </message>
    <message>
        <source>No available ports</source>
        <comment>ComParametersWidget</comment>
        <translation>Нет доступных портов</translation>
    </message>
</context>
<context>
    <name>KVT80WidgetFilesParameters</name>
    <message>
        <source>Folder:</source>
        <translation>Папка:</translation>
    </message>
</context>
<context>
    <name>OXTGui::CKVT80ControllerFilesParametersWidget</name>
    <message>
        <source>Not specified folder.</source>
        <comment>FilesParametersWidget</comment>
        <translation>Не указана папка.</translation>
    </message>
</context>
<context>
    <name>OXTGui::CBaseParametersWidget</name>
    <message>
        <source>Not specified host.</source>
        <comment>BaseParametersWidget</comment>
        <translation>Не указан хост.</translation>
    </message>
    <message>
        <source>Incorrect host.</source>
        <comment>BaseParametersWidget</comment>
        <translation>Неверный хост.</translation>
    </message>
    <message>
        <source>The serial number %1 belongs to no instrument. Type the instrument's serial number.</source>
        <comment>BaseParametersWidget</comment>
        <translation>Серийного номера %1 нет ни у одного прибора. Введите серийный номер прибора.</translation>
    </message>
</context>
<context>
    <name>WidgetKVT80TcpParameters</name>
    <message>
        <source>Use serial number</source>
        <translation>Использовать серийный номер</translation>
    </message>
    <message>
        <source>Network address:</source>
        <translation>Сетевой адрес:</translation>
    </message>
    <message>
        <source>Serial number:</source>
        <translation>Серийный номер:</translation>
    </message>
</context>
<context>
    <name>WidgetTcpParameters</name>
    <message>
        <source>Host:</source>
        <translation>Хост:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Connection timeout (sec.):</source>
        <translation>Тайм-аут подключения (сек.):</translation>
    </message>
</context>
<context>
    <name>WidgetTcpThroughReceiverParameters</name>
    <message>
        <source>Host:</source>
        <translation>Хост:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Connection timeout (sec.):</source>
        <translation>Тайм-аут подключения (сек.):</translation>
    </message>
    <message>
        <source>Use serial number</source>
        <translation>Использовать серийный номер</translation>
    </message>
    <message>
        <source>Network address:</source>
        <translation>Сетевой адрес:</translation>
    </message>
    <message>
        <source>Serial number:</source>
        <translation>Серийный номер:</translation>
    </message>
</context>
<context>
    <name>WidgetAuthRequestParameters</name>
    <message>
        <source>Host:</source>
        <translation>Хост:</translation>
    </message>
    <message>
        <source>Default settings</source>
        <translation>Настройки по умолчанию</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>Пользователь:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
</context>
<context>
    <name>WidgetKVT80Model7Interview</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Network code:</source>
        <translation>Сетевой код:</translation>
    </message>
    <message>
        <source>Read pointer:</source>
        <translation>Указатель чтения:</translation>
    </message>
</context>
<context>
    <name>WidgetKVT80Model14Interview</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Read pointer:</source>
        <translation>Указатель чтения:</translation>
    </message>
    <message>
        <source>Ask GPS/GLONASS data</source>
        <translation>Запрашивать данные GPS/ГЛОНАСС</translation>
    </message>
</context>
<context>
    <name>WidgetPortableMemoryUnitInterview</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Network code:</source>
        <translation>Сетевой код:</translation>
    </message>
    <message>
        <source>Read pointer:</source>
        <translation>Указатель чтения:</translation>
    </message>
</context>
<context>
    <name>DialogAddChangeGeoObject</name>
    <message>
        <source>Name:</source>
        <translation>Название:</translation>
    </message>
    <message>
        <source>Code:</source>
        <translation>Код:</translation>
    </message>
    <message>
        <source>Geographic coordinates:</source>
        <translation>Географические координаты:</translation>
    </message>
    <message>
        <source>Add geographic coordinates...</source>
        <translation>Добавить географические координаты...</translation>
    </message>
    <message>
        <source>Change geographic coordinates...</source>
        <translation>Изменить географические координаты...</translation>
    </message>
    <message>
        <source>Remove geographic coordinates</source>
        <translation>Удалить географические координаты</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>FormAddChangeGeoObject</name>
    <message>
        <source>Longtitude</source>
        <translation>Долгота</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>Широта</translation>
    </message>
    <message>
        <source>Add geographic coordinates</source>
        <translation>Добавление географических координат</translation>
    </message>
    <message>
        <source>Change geographic coordinates</source>
        <translation>Изменение географических координат</translation>
    </message>
    <message>
        <source>Do you really want to remove this geographic coordinates?</source>
        <translation>Вы действительно хотите удалить эти географические координаты?</translation>
    </message>
</context>
<context>
    <name>DialogAddChangeCoordinate</name>
    <message>
        <source>Longtitude:</source>
        <translation>Долгота:</translation>
    </message>
    <message>
        <source>Latitude:</source>
        <translation>Широта:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>DialogSetCodesIndicatingAbsence</name>
    <message>
        <source>Set codes</source>
        <translation>Задание кодов</translation>
    </message>
    <message>
        <source>Codes:</source>
        <translation>Коды:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>DialogDirectories</name>
    <message>
        <source>Directories</source>
        <translation>Справочники</translation>
    </message>
    <message>
        <source>Server connections:</source>
        <translation>Подключения к серверам:</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Subdivisions</source>
        <translation>Подразделения</translation>
    </message>
    <message>
        <source>Geo-objects</source>
        <translation>Геообъекты</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Устройства</translation>
    </message>
    <message>
        <source>Subdivision</source>
        <translation>Подразделение</translation>
    </message>
    <message>
        <source>Add subdivision...</source>
        <translation>Добавить подразделение...</translation>
    </message>
    <message>
        <source>Rename subdivision...</source>
        <translation>Переименовать подразделение...</translation>
    </message>
    <message>
        <source>Move subdivision...</source>
        <translation>Переместить подразделение...</translation>
    </message>
    <message>
        <source>Remove subdivision</source>
        <translation>Удалить подразделение</translation>
    </message>
    <message>
        <source>Brigade</source>
        <translation>Бригада</translation>
    </message>
    <message>
        <source>Add brigade...</source>
        <translation>Добавить бригаду...</translation>
    </message>
    <message>
        <source>Change brigade...</source>
        <translation>Изменить бригаду...</translation>
    </message>
    <message>
        <source>Copy brigade...</source>
        <translation>Копировать бригаду...</translation>
    </message>
    <message>
        <source>Move brigade...</source>
        <translation>Переместить бригаду...</translation>
    </message>
    <message>
        <source>Remove brigade</source>
        <translation>Удалить бригаду</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>Работа</translation>
    </message>
    <message>
        <source>Add work...</source>
        <translation>Добавить работу...</translation>
    </message>
    <message>
        <source>Change work...</source>
        <translation>Изменить работу...</translation>
    </message>
    <message>
        <source>Copy work...</source>
        <translation>Копировать работу...</translation>
    </message>
    <message>
        <source>Move work...</source>
        <translation>Переместить работу...</translation>
    </message>
    <message>
        <source>Remove work</source>
        <translation>Удалить работу</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>Месторождение</translation>
    </message>
    <message>
        <source>Add field...</source>
        <translation>Добавить месторождение...</translation>
    </message>
    <message>
        <source>Change field...</source>
        <translation>Изменить месторождение...</translation>
    </message>
    <message>
        <source>Remove field</source>
        <translation>Удалить месторождение</translation>
    </message>
    <message>
        <source>Cluster</source>
        <translation>Куст</translation>
    </message>
    <message>
        <source>Add cluster...</source>
        <translation>Добавить куст...</translation>
    </message>
    <message>
        <source>Change cluster...</source>
        <translation>Изменить куст...</translation>
    </message>
    <message>
        <source>Remove cluster</source>
        <translation>Удалить куст</translation>
    </message>
    <message>
        <source>Well</source>
        <translation>Скважина</translation>
    </message>
    <message>
        <source>Add well...</source>
        <translation>Добавить скважину...</translation>
    </message>
    <message>
        <source>Change well...</source>
        <translation>Изменить скважину...</translation>
    </message>
    <message>
        <source>Remove well</source>
        <translation>Удалить скважину</translation>
    </message>
    <message>
        <source>Codes indicating the absence of:</source>
        <translation>Коды отсутствия:</translation>
    </message>
    <message>
        <source>; - codes separator</source>
        <translation>; - разделитель кодов</translation>
    </message>
    <message>
        <source>Set codes...</source>
        <translation>Задать коды...</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Устройство</translation>
    </message>
    <message>
        <source>Change device...</source>
        <translation>Изменить устройство...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>CFormDirectories</name>
    <message>
        <source>Failed to remove subdivision on server, because there is client related with this subdivision.</source>
        <translation>Не удалось удалить подразделение на сервере: с этим подразделением связан клиент.</translation>
    </message>
</context>
<context>
    <name>FormDirectories</name>
    <message>
        <source>Saving</source>
        <translation>Сохранение</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Successfully saved data</source>
        <translation>Данные успешно сохранены</translation>
    </message>
    <message>
        <source>Error writing data to file</source>
        <translation>Ошибка записи данных в файл</translation>
    </message>
    <message>
        <source>Subdivision</source>
        <translation>Подразделение</translation>
    </message>
    <message>
        <source>Brigade</source>
        <translation>Бригада</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>Работа</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>Месторождение</translation>
    </message>
    <message>
        <source>Cluster</source>
        <translation>Куст</translation>
    </message>
    <message>
        <source>Well</source>
        <translation>Скважина</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Устройство</translation>
    </message>
    <message>
        <source>The file was not changed. These names hold letters that the file's code page (Windows-1251) cannot keep:</source>
        <translation>Файл не изменён. В этих названиях есть буквы, которых нет в кодировке файла (Windows-1251):</translation>
    </message>
</context>
<context>
    <name>CFormEventSearch</name>
    <message>
        <source>Event search</source>
        <translation>Поиск событий</translation>
    </message>
    <message>
        <source>Interval of dates</source>
        <translation>Интервал дат</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Стандартный</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Произвольный</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>С:</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>По:</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Найти</translation>
    </message>
</context>
<context>
    <name>ManagerChangeCodes</name>
    <message>
        <source>Subdivision</source>
        <translation>Подразделение</translation>
    </message>
    <message>
        <source>Brigade</source>
        <translation>Бригада</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>Работа</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>Месторождение</translation>
    </message>
    <message>
        <source>Cluster</source>
        <translation>Куст</translation>
    </message>
    <message>
        <source>Well</source>
        <translation>Скважина</translation>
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
    <name>DialogSelectDevice</name>
    <message>
        <source>Select device</source>
        <translation>Выбор прибора</translation>
    </message>
    <message>
        <source>Server connection:</source>
        <translation>Подключение к серверу:</translation>
    </message>
    <message>
        <source>Subdivision</source>
        <translation>Подразделение</translation>
    </message>
    <message>
        <source>Suitable devices:</source>
        <translation>Подходящие приборы:</translation>
    </message>
    <message>
        <source>Files:</source>
        <translation>Файлы:</translation>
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
    <name>DialogSelectConnection</name>
    <message>
        <source>Select connection</source>
        <translation>Выбор подключения</translation>
    </message>
    <message>
        <source>Add device with serial number %1 to project in connection:</source>
        <translation>Добавить прибор с заводским номером %1 в проект подключения:</translation>
    </message>
    <message>
        <source>Subdivisions, brigades and works</source>
        <translation>Подразделения, бригады и работы</translation>
    </message>
    <message>
        <source>Geo-objects</source>
        <translation>Геообъекты</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Приборы</translation>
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
    <name>DialogSetCodes</name>
    <message>
        <source>Set codes</source>
        <translation>Установка кодов</translation>
    </message>
    <message>
        <source>Subdivision:</source>
        <translation>Подразделение:</translation>
    </message>
    <message>
        <source>Brigade:</source>
        <translation>Бригада:</translation>
    </message>
    <message>
        <source>Work:</source>
        <translation>Работа:</translation>
    </message>
    <message>
        <source>Field:</source>
        <translation>Месторождение:</translation>
    </message>
    <message>
        <source>Cluster:</source>
        <translation>Куст:</translation>
    </message>
    <message>
        <source>Well:</source>
        <translation>Скважина:</translation>
    </message>
    <message>
        <source>Code:</source>
        <translation>Код:</translation>
    </message>
    <message>
        <source>Value:</source>
        <translation>Значение:</translation>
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
    <name>WidgetGraphics</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
</context>
<context>
    <name>DialogAddChangeCoordinatePixmap</name>
    <message>
        <source>Pixmap:</source>
        <translation>Изображение:</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Обзор...</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Geographic coordinates</source>
        <translation>Географические координаты</translation>
    </message>
    <message>
        <source>Left (longtitude):</source>
        <translation>Слева (долгота):</translation>
    </message>
    <message>
        <source>Top (latitude):</source>
        <translation>Сверху (широта):</translation>
    </message>
    <message>
        <source>Right (longtitude):</source>
        <translation>Справа (долгота):</translation>
    </message>
    <message>
        <source>Bottom (latitude):</source>
        <translation>Снизу (широта):</translation>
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
    <name>DialogGraphicsWidgetSettings</name>
    <message>
        <source>Graphics settings</source>
        <translation>Настройки графики</translation>
    </message>
    <message>
        <source>Current graphics type</source>
        <translation>Текущий тип графики</translation>
    </message>
    <message>
        <source>Simple type (No geographic coordinates, one background pixmap)</source>
        <translation>Простой тип (без географических координат, одно фоновое изображение)</translation>
    </message>
    <message>
        <source>Coordinate type (Has geographic coordinates, many background pixmap)</source>
        <translation>Координатный тип (с географическими координатами, много фоновых изображений)</translation>
    </message>
    <message>
        <source>Geo service type (Has geographic coordinates, Google Maps background)</source>
        <translation>Тип геосервиса (с географическими координатами, фон Google Maps)</translation>
    </message>
    <message>
        <source>Background pixmap:</source>
        <translation>Фоновое изображение:</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Обзор...</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Simple type</source>
        <translation>Простой тип</translation>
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
        <source>Coordinate type</source>
        <translation>Координатный тип</translation>
    </message>
    <message>
        <source>Map type</source>
        <translation>Тип карты</translation>
    </message>
    <message>
        <source>Roadmap</source>
        <translation>Схема</translation>
    </message>
    <message>
        <source>Hybrid</source>
        <translation>Гибрид</translation>
    </message>
    <message>
        <source>Satellite</source>
        <translation>Спутник</translation>
    </message>
    <message>
        <source>Terrain</source>
        <translation>Рельеф</translation>
    </message>
    <message>
        <source>Geo service type</source>
        <translation>Тип геосервиса</translation>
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
    <name>DialogChannelsSettings</name>
    <message>
        <source>Channels settings</source>
        <translation>Настройки каналов</translation>
    </message>
    <message>
        <source>Channel:</source>
        <translation>Канал:</translation>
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
    <name>WidgetKVT80Model14ChannelSettings</name>
    <message>
        <source>Low limit value:</source>
        <translation>Нижнее предельное:</translation>
    </message>
    <message>
        <source>High limit value:</source>
        <translation>Верхнее предельное:</translation>
    </message>
    <message>
        <source>Low alarm value:</source>
        <translation>Нижнее аварийное:</translation>
    </message>
    <message>
        <source>High alarm value:</source>
        <translation>Верхнее аварийное:</translation>
    </message>
</context>
<context>
    <name>WidgetKVT80Model7ChannelSettings</name>
    <message>
        <source>Limit value:</source>
        <translation>Предельное значение:</translation>
    </message>
    <message>
        <source>Alarm value:</source>
        <translation>Аварийное значение:</translation>
    </message>
</context>
<context>
    <name>DialogDeleteDevice</name>
    <message>
        <source>Delete device</source>
        <translation>Удаление прибора</translation>
    </message>
    <message>
        <source>Do you really want to delete device(s)?</source>
        <translation>Вы действительно хотите удалить прибор(ы)?</translation>
    </message>
    <message>
        <source>Delete archive</source>
        <translation>Удалить архив</translation>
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
    <name>OXTGui::CFormDeleteDevice</name>
    <message>
        <source>Do you really want to delete device(s)?</source>
        <comment>CFormDeleteDevice</comment>
        <translation>Вы действительно хотите удалить прибор(ы)?</translation>
    </message>
</context>
<context>
    <name>DialogSetTime</name>
    <message>
        <source>Set time</source>
        <translation>Установка времени</translation>
    </message>
    <message>
        <source>Date and time:</source>
        <translation>Дата и время:</translation>
    </message>
    <message>
        <source>dd.MM.yyyy HH:mm:ss</source>
        <translation>dd.MM.yyyy HH:mm:ss</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Установить</translation>
    </message>
    <message>
        <source>Automatic time conversation</source>
        <translation>Автоматический переход на летнее время</translation>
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
    <name>CArchiveTabWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Server connection:</source>
        <translation>Подключение к серверу:</translation>
    </message>
    <message>
        <source>Interval of dates:</source>
        <translation>Интервал дат:</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Стандартный</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Произвольный</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>С:</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>По:</translation>
    </message>
    <message>
        <source>Type of information:</source>
        <translation>Тип информации:</translation>
    </message>
    <message>
        <source>Subdivision:</source>
        <translation>Подразделение:</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Дата:</translation>
    </message>
    <message>
        <source>Brigade:</source>
        <translation>Бригада:</translation>
    </message>
    <message>
        <source>Work:</source>
        <translation>Работа:</translation>
    </message>
    <message>
        <source>Field:</source>
        <translation>Месторождение:</translation>
    </message>
    <message>
        <source>Cluster:</source>
        <translation>Куст:</translation>
    </message>
    <message>
        <source>Well:</source>
        <translation>Скважина:</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>События</translation>
    </message>
</context>
<context>
    <name>CAnalysisProductivity</name>
    <message>
        <source>Analysis of productivity</source>
        <translation>Анализ производительности</translation>
    </message>
    <message>
        <source>Unproductive is the time at which:</source>
        <translation>Непроизводительным считается время, при котором:</translation>
    </message>
    <message>
        <source>Weight less:</source>
        <translation>Вес меньше:</translation>
    </message>
    <message>
        <source>ts</source>
        <translation>тс</translation>
    </message>
    <message>
        <source>Duration more:</source>
        <translation>Длительность больше:</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>сек</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ок</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>CGraphicsWidget</name>
    <message>
        <source>The map is unavailable: no tile source is set.</source>
        <translation>Карта недоступна: источник фрагментов карты не задан.</translation>
    </message>
</context>
<context>
    <name>OXTGui::CPopUpNotification</name>
    <message>
        <source>Show the whole text</source>
        <translation>Показать весь текст</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Сообщения</translation>
    </message>
</context>
</TS>
