<?xml version="1.0" encoding="UTF-8"?>
<!--
  Upgrade script of the local business database. Each "scripts" group runs once, in
  file order, up to the version the module is to reach; its version is then added
  to the database's "VersionHistory". A group runs in one transaction.
  Attributes of "sql": check (a query whose rows show the statement is not needed),
  allowfail ("true": a failure does not stop the upgrade).
-->
<root>
  <scripts version="1.0">
    <sql>create table if not exists qy_xxb (
      qyid text, nsrsbh text not null primary key, lxr text, smr text, sqr text, sj text,
      bz1 text, bz2 text, bz3 text, bz4 text, bz5 text, yxbz text default '1', gxsj text,
      nsrtype text, LastSyncTimeZHZX text, LastSyncTimeDZPT text)</sql>
    <sql>create table if not exists qy_sbzb (
      nsrsbh text not null, sbssq text not null, appcode text not null, sbzldm text not null,
      sbzt text, sbztmc text, sbsj text, se text, fkjg blob, fksj text, sbglwj blob, sfysc text,
      scsj text, gxsj text, rptzt text, rptztmc text, sfysclmbk text, sbpc text, sblx text, sblxmc text,
      primary key (nsrsbh, sbssq, appcode, sbzldm))</sql>
    <sql>create table if not exists qy_sbfb (
      nsrsbh text not null, sbssq text not null, appcode text not null, sbzldm text not null,
      bbdm text not null, bbmc text, sbbwj blob, gxsj text, sfkb text,
      primary key (nsrsbh, sbssq, appcode, sbzldm, bbdm))</sql>
    <sql>create table if not exists qy_sjbf (
      nsrsbh text not null primary key, bfhflx integer, gxsj text)</sql>
    <sql>create table if not exists qy_khfwb (
      nsrsbh text not null primary key, ycckbsjg text, autoUpdateSQ text, gxsj text)</sql>
    <sql>create table if not exists qy_cbqkb (
      nsrsbh text not null, sbssq text not null, appcode text not null,
      cbszt text, cbsztmc text, qkzt text, qkztmc text, gxsj text,
      primary key (nsrsbh, sbssq, appcode))</sql>
    <sql>create table if not exists qy_params (
      cslx text not null, csm text not null, csz text, gxsj text, primary key (cslx, csm))</sql>
    <sql>create table if not exists qy_sfb (
      nsrsbh text not null, szdm text not null, mbsfl text, gxsj text, primary key (nsrsbh, szdm))</sql>
    <sql>create table if not exists ds_bsy (
      bsyid text not null primary key, bsyxm text, sj text, sjlx text, jgid text,
      LastSyncTimeBSY text, LastSyncTimeGYGX text, gxsj text)</sql>
    <sql>create table if not exists DS_DLJG (
      jgid text not null primary key, jgdm text, jgmc text, LastSyncTime text, gxsj text)</sql>
    <sql>create table if not exists FP_JXFP (
      ID text not null primary key, FPNY text, FPDM text, FPHM text, FPLX integer, kprq text,
      nsrsbh text, ghfsbh text, ghfmc text, hwmc text, zfbz integer, JE real, SE real, SLV real,
      FPXML blob, SCSJ text)</sql>
    <sql>create table if not exists QY_CLOUD (
      NSRSBH text not null primary key, YXBZ text, SJ text, MM text, JZMM text,
      BACKUPTIME text, BACKUPSSQ text)</sql>
    <sql>create table if not exists QY_SMRZXX (
      nsrsbh text not null primary key, zh text, mm text, ZHXGSJ text)</sql>
    <sql>create table if not exists QY_SBZTWT (
      nsrsbh text not null, SBSSQ text not null, SBZLDM text not null, SBZT text, SBZTMC text,
      GXSJ text, primary key (nsrsbh, SBSSQ, SBZLDM))</sql>
  </scripts>
  <scripts version="1.1">
    <sql>create index if not exists idx_qy_sbzb_sbssq on qy_sbzb (sbssq, nsrsbh)</sql>
    <sql>create index if not exists idx_qy_sbfb_sbssq on qy_sbfb (sbssq, nsrsbh)</sql>
    <sql>create index if not exists idx_qy_cbqkb_sbssq on qy_cbqkb (sbssq)</sql>
    <sql>create index if not exists idx_qy_xxb_qyid on qy_xxb (qyid)</sql>
    <sql>create index if not exists idx_ds_bsy_sj on ds_bsy (sj)</sql>
    <sql>create index if not exists idx_ds_dljg_jgdm on DS_DLJG (jgdm)</sql>
    <sql>create index if not exists idx_fp_jxfp_fpny on FP_JXFP (FPNY, nsrsbh)</sql>
    <sql>create index if not exists idx_qy_sbztwt_sbssq on QY_SBZTWT (SBSSQ)</sql>
  </scripts>
</root>
