-- The central database that the archive export writes to, as a PostgreSQL
-- server stands in for it in the tests: the channel table, list codes, the
-- value and event tables with their sequences, the procedures CHANNEL and
-- ADDINTOLISTCODE and the package PACK_DATA.
--
-- PostgreSQL cannot prepare a CALL, so the procedures are functions; the
-- connector sends "CALL X(...)" as "SELECT * FROM X(...)", and a function's
-- INOUT parameter is the procedure's output value, answered as the row.

CREATE TABLE kvt_channels (
    id bigint PRIMARY KEY,
    code integer NOT NULL,
    num integer NOT NULL,
    name text NOT NULL,
    symbol text NOT NULL,
    measure text NOT NULL,
    UNIQUE (code, num)
);
CREATE SEQUENCE kvt_channels_seq START 101;

-- Every CALL CHANNEL that reached the server, so that a test can tell a
-- registration that was asked for from one that was answered.
CREATE TABLE channel_calls (
    code integer NOT NULL,
    num integer NOT NULL
);

-- What the connector's liveness query reads.
CREATE VIEW channels AS SELECT 1 AS rownum;

CREATE TABLE listcodes (
    id bigint PRIMARY KEY,
    device_serial_number text NOT NULL,
    channel_id bigint NOT NULL REFERENCES kvt_channels (id),
    pdt date NOT NULL,
    brig bigint NOT NULL,
    work bigint NOT NULL,
    field text NOT NULL,
    well text NOT NULL,
    cluster text NOT NULL,
    UNIQUE (device_serial_number, channel_id, pdt, brig, work, field, well, cluster)
);
CREATE SEQUENCE listcodes_seq START 5001;

CREATE TABLE channels_values (
    id bigint PRIMARY KEY,
    listcode_id bigint NOT NULL REFERENCES listcodes (id),
    date_time timestamp NOT NULL,
    val double precision NOT NULL
);
CREATE SEQUENCE channels_values_seq;

-- An event may keep list code 0 when its day had no single code set.
CREATE TABLE events (
    id bigint PRIMARY KEY,
    listcode_id bigint NOT NULL,
    type integer NOT NULL,
    parameter1 double precision NOT NULL,
    parameter2 double precision NOT NULL,
    pdt timestamp NOT NULL,
    devtype integer NOT NULL,
    parameter3 double precision NOT NULL
);
CREATE SEQUENCE events_seq;

-- A channel is registered once; asking again answers the registered one.
CREATE FUNCTION channel(code_ integer, num_ integer, name_ text, symbol_ text, measure_ text,
                        INOUT id_channel bigint)
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO channel_calls VALUES (code_, num_);
    id_channel := NULL;
    SELECT id INTO id_channel FROM kvt_channels WHERE code = code_ AND num = num_;
    IF id_channel IS NULL THEN
        -- Two sessions may register the same channel at once: one of them wins.
        INSERT INTO kvt_channels VALUES (nextval('kvt_channels_seq'), code_, num_, name_, symbol_, measure_)
            ON CONFLICT (code, num) DO NOTHING
            RETURNING id INTO id_channel;
        IF id_channel IS NULL THEN
            SELECT id INTO id_channel FROM kvt_channels WHERE code = code_ AND num = num_;
        END IF;
    END IF;
END $$;

-- An equal list code (serial number, channel, day and the five codes) is
-- answered with its existing id.
CREATE FUNCTION addintolistcode(deviceserialnumber_ text, channelid_ bigint, pdt_ text, brig_ bigint,
                                work_ bigint, field_ text, well_ text, cluster_ text, INOUT idlistcode bigint)
LANGUAGE plpgsql AS $$
DECLARE
    day date := to_date(pdt_, 'DD.MM.YYYY');
BEGIN
    idlistcode := NULL;
    SELECT id INTO idlistcode FROM listcodes
        WHERE device_serial_number = deviceserialnumber_ AND channel_id = channelid_ AND pdt = day
          AND brig = brig_ AND work = work_ AND field = field_ AND well = well_ AND cluster = cluster_;
    IF idlistcode IS NULL THEN
        INSERT INTO listcodes
            VALUES (nextval('listcodes_seq'), deviceserialnumber_, channelid_, day, brig_, work_, field_, well_,
                    cluster_)
            ON CONFLICT (device_serial_number, channel_id, pdt, brig, work, field, well, cluster) DO NOTHING
            RETURNING id INTO idlistcode;
        IF idlistcode IS NULL THEN
            SELECT id INTO idlistcode FROM listcodes
                WHERE device_serial_number = deviceserialnumber_ AND channel_id = channelid_ AND pdt = day
                  AND brig = brig_ AND work = work_ AND field = field_ AND well = well_ AND cluster = cluster_;
        END IF;
    END IF;
END $$;

CREATE SCHEMA pack_data;

CREATE FUNCTION pack_data.add_values_from_oxt3(listcode_id_ bigint, date_time_ timestamp, val_ double precision)
RETURNS void LANGUAGE sql AS $$
    INSERT INTO channels_values VALUES (nextval('channels_values_seq'), listcode_id_, date_time_, val_)
$$;

-- The package's parameter order: parameter3 before the time and the model.
CREATE FUNCTION pack_data.add_events_from_oxt3(listcode_id_ bigint, type_ integer, parameter1_ double precision,
                                               parameter2_ double precision, parameter3_ double precision,
                                               pdt_ timestamp, devtype_ integer)
RETURNS void LANGUAGE sql AS $$
    INSERT INTO events
        VALUES (nextval('events_seq'), listcode_id_, type_, parameter1_, parameter2_, pdt_, devtype_, parameter3_)
$$;
