-- The schema of one account set. Every table and view the client reads or
-- writes. Texts compare without regard to letter case (COLLATE NOCASE), as the
-- client's "=" tests on codes and names expect. Dates are stored as
-- 'yyyy-mm-dd', date-times as 'yyyy-mm-dd hh:mm:ss', booleans as 0/1.
-- The declared types are what the data-set payload reports to the client:
-- int -> Int32, bit -> Boolean, decimal(p,s) -> FmtBCD, float -> Double,
-- date -> Date, datetime -> DateTime, nvarchar(n) -> WideString, ntext -> WideMemo,
-- blob -> Blob.

-- System -------------------------------------------------------------------

CREATE TABLE xt_accountset (
  accountsetid INTEGER PRIMARY KEY,
  cfgkey nvarchar(50) COLLATE NOCASE NOT NULL,
  cfgvalues nvarchar(200) COLLATE NOCASE,
  name nvarchar(100) COLLATE NOCASE,
  remark nvarchar(200) COLLATE NOCASE,
  typeflag int DEFAULT 0
);

CREATE TABLE xt_billconfig (
  billconfigid INTEGER PRIMARY KEY,
  billtype nvarchar(50) COLLATE NOCASE,
  billmark nvarchar(10) COLLATE NOCASE,
  codetype nvarchar(10) COLLATE NOCASE,
  separator nvarchar(5) COLLATE NOCASE,
  startno nvarchar(10) COLLATE NOCASE,
  dateseparator bit DEFAULT 0,
  notype bit DEFAULT 0,
  departmentlimit bit DEFAULT 0,
  example nvarchar(50) COLLATE NOCASE
);

CREATE TABLE xt_authoritydetail (
  authoritydetailid INTEGER PRIMARY KEY,
  staffid int NOT NULL,
  tablecode nvarchar(7) COLLATE NOCASE NOT NULL
);
CREATE INDEX xt_authoritydetail_staff ON xt_authoritydetail(staffid);

-- Salted password hashes; never readable through a client's read.
CREATE TABLE xt_password (
  staffid INTEGER PRIMARY KEY,
  pwdhash nvarchar(200) NOT NULL
);

CREATE TABLE xt_loginlog (
  loginlogid INTEGER PRIMARY KEY,
  loginguid nvarchar(50) COLLATE NOCASE,
  staffid int,
  loginstatus int,
  logintime datetime,
  loginclt nvarchar(200) COLLATE NOCASE,
  loginmachine nvarchar(200) COLLATE NOCASE
);

CREATE TABLE xt_log (
  logid INTEGER PRIMARY KEY AUTOINCREMENT,
  loginflag int DEFAULT 0,
  opid int,
  opdate datetime,
  billid int,
  logflag int DEFAULT 0,
  billcode nvarchar(50) COLLATE NOCASE,
  opcontent nvarchar(500) COLLATE NOCASE
);

-- The server's copies of the print templates (the file bytes are in the file store).
CREATE TABLE xt_printcfg (
  printcfgid INTEGER PRIMARY KEY,
  stylename nvarchar(50) COLLATE NOCASE,
  DefaultName nvarchar(50) COLLATE NOCASE,
  MydefineName nvarchar(50) COLLATE NOCASE,
  PrintFile nvarchar(100) COLLATE NOCASE,
  curno int DEFAULT 0,
  flag1 int DEFAULT 0,
  flag2 int DEFAULT 0,
  qty int DEFAULT 2,
  defaultstyle bit DEFAULT 0,
  remark nvarchar(200) COLLATE NOCASE,
  postop nvarchar(50) COLLATE NOCASE,
  postaccountid int,
  postdatetime datetime
);

-- A one-row-less helper: its column gives views a typed null blob.
CREATE TABLE xt_nullblob (picfile blob);

-- Grid layouts per operator ------------------------------------------------

CREATE TABLE aa_stafflvcfg (
  recid INTEGER PRIMARY KEY,
  stafflvcfgid int,
  staffid int NOT NULL,
  gridname nvarchar(50) COLLATE NOCASE NOT NULL,
  m_colno int DEFAULT 0,
  m_showflag bit DEFAULT 1,
  m_colcaption nvarchar(50) COLLATE NOCASE,
  m_colwidth int DEFAULT 80,
  m_colfixleft bit DEFAULT 0,
  m_colfixright bit DEFAULT 0,
  d_colcaption nvarchar(50) COLLATE NOCASE,
  d_colproperties int DEFAULT 0,
  d_coldisplayformat nvarchar(50) COLLATE NOCASE,
  d_decimalplaces int DEFAULT 0,
  d_readonly bit DEFAULT 0,
  d_popupcontrolflag int DEFAULT 0,
  d_footer bit DEFAULT 0,
  d_totalfooterkind int DEFAULT 4,
  d_totalfooterposition int DEFAULT 0,
  d_groupfooter bit DEFAULT 0,
  d_groupfooterkind int DEFAULT 4,
  d_groupfooterposition int DEFAULT 0,
  s_truecolname nvarchar(50) COLLATE NOCASE,
  s_bycolname nvarchar(50) COLLATE NOCASE
);
CREATE INDEX aa_stafflvcfg_grid ON aa_stafflvcfg(staffid, gridname);

-- Departments and staff ----------------------------------------------------

CREATE TABLE aa_department (
  departmentid INTEGER PRIMARY KEY,
  name nvarchar(50) COLLATE NOCASE NOT NULL,
  namecode nvarchar(50) COLLATE NOCASE,
  controller nvarchar(50) COLLATE NOCASE,
  billmark nvarchar(10) COLLATE NOCASE,
  remark nvarchar(100) COLLATE NOCASE,
  useflag bit DEFAULT 0
);

CREATE TABLE aa_staff (
  staffid INTEGER PRIMARY KEY,
  tablecode nvarchar(50) COLLATE NOCASE,
  name nvarchar(200) COLLATE NOCASE NOT NULL,
  namecode nvarchar(200) COLLATE NOCASE,
  phone nvarchar(100) COLLATE NOCASE,
  birthday date,
  sex nvarchar(50) COLLATE NOCASE,
  place nvarchar(50) COLLATE NOCASE,
  education nvarchar(50) COLLATE NOCASE,
  professional nvarchar(50) COLLATE NOCASE,
  school nvarchar(50) COLLATE NOCASE,
  job nvarchar(50) COLLATE NOCASE,
  departmentid int,
  entrydate date,
  leavedate date,
  idcard nvarchar(50) COLLATE NOCASE,
  zip nvarchar(50) COLLATE NOCASE,
  adr nvarchar(50) COLLATE NOCASE,
  wxcode nvarchar(50) COLLATE NOCASE,
  e_mail nvarchar(50) COLLATE NOCASE,
  qq nvarchar(50) COLLATE NOCASE,
  remark nvarchar(500) COLLATE NOCASE,
  useflag bit DEFAULT 0,
  loginflag_p bit DEFAULT 0,
  loginflag_m bit DEFAULT 0,
  gly_flag bit DEFAULT 0,
  zg_flag bit DEFAULT 0,
  kj_flag bit DEFAULT 0,
  sk_flag bit DEFAULT 0,
  ywy_flag bit DEFAULT 0,
  idlemin int DEFAULT 0,
  printwayid int,
  startdate date,
  updatetime datetime,
  updateopid int
);
CREATE UNIQUE INDEX aa_staff_code ON aa_staff(tablecode) WHERE tablecode IS NOT NULL AND tablecode <> '';

-- Dictionaries -------------------------------------------------------------

CREATE TABLE aa_texture (textureid INTEGER PRIMARY KEY, name nvarchar(50) COLLATE NOCASE NOT NULL,
  namecode nvarchar(50) COLLATE NOCASE, defaultflag bit DEFAULT 0, useflag bit DEFAULT 0);
CREATE TABLE aa_parea (pareaid INTEGER PRIMARY KEY, name nvarchar(50) COLLATE NOCASE NOT NULL,
  namecode nvarchar(50) COLLATE NOCASE, defaultflag bit DEFAULT 0, useflag bit DEFAULT 0);
CREATE TABLE aa_unit (unitid INTEGER PRIMARY KEY, name nvarchar(50) COLLATE NOCASE NOT NULL,
  namecode nvarchar(50) COLLATE NOCASE, defaultflag bit DEFAULT 0, useflag bit DEFAULT 0);
CREATE TABLE aa_brand (brandid INTEGER PRIMARY KEY, name nvarchar(50) COLLATE NOCASE NOT NULL,
  namecode nvarchar(50) COLLATE NOCASE, defaultflag bit DEFAULT 0, useflag bit DEFAULT 0);
CREATE TABLE aa_color (colorid INTEGER PRIMARY KEY, name nvarchar(50) COLLATE NOCASE NOT NULL,
  namecode nvarchar(50) COLLATE NOCASE, defaultflag bit DEFAULT 0, useflag bit DEFAULT 0);
CREATE TABLE aa_chargetype (chargetypeid INTEGER PRIMARY KEY, name nvarchar(50) COLLATE NOCASE NOT NULL,
  namecode nvarchar(50) COLLATE NOCASE, defaultflag bit DEFAULT 0, useflag bit DEFAULT 0);
CREATE TABLE aa_printway (printwayid INTEGER PRIMARY KEY, name nvarchar(50) COLLATE NOCASE NOT NULL,
  namecode nvarchar(50) COLLATE NOCASE, defaultflag bit DEFAULT 0, useflag bit DEFAULT 0);
CREATE TABLE aa_chargemodal (chargemodalid INTEGER PRIMARY KEY, name nvarchar(50) COLLATE NOCASE NOT NULL,
  namecode nvarchar(50) COLLATE NOCASE, defaultflag bit DEFAULT 0, useflag bit DEFAULT 0);
CREATE TABLE aa_remark (remarkid INTEGER PRIMARY KEY, name nvarchar(255) COLLATE NOCASE NOT NULL,
  namecode nvarchar(255) COLLATE NOCASE, defaultflag bit DEFAULT 0, useflag bit DEFAULT 0, typeflag int DEFAULT 0);
CREATE TABLE aa_userdef (userdefid INTEGER PRIMARY KEY, name nvarchar(255) COLLATE NOCASE NOT NULL,
  namecode nvarchar(255) COLLATE NOCASE, defaultflag bit DEFAULT 0, useflag bit DEFAULT 0, typeflag int DEFAULT 0);

-- Categories ---------------------------------------------------------------

CREATE TABLE aa_goodstype (
  goodstypeid INTEGER PRIMARY KEY,
  parentid int DEFAULT -1,
  name nvarchar(50) COLLATE NOCASE NOT NULL,
  namecode nvarchar(50) COLLATE NOCASE,
  levelcode nvarchar(100) COLLATE NOCASE,
  tablecode nvarchar(50) COLLATE NOCASE
);
CREATE TABLE aa_companytype (
  companytypeid INTEGER PRIMARY KEY,
  parentid int DEFAULT -1,
  name nvarchar(50) COLLATE NOCASE NOT NULL,
  namecode nvarchar(50) COLLATE NOCASE,
  levelcode nvarchar(100) COLLATE NOCASE,
  tablecode nvarchar(50) COLLATE NOCASE
);

-- Products and customers ---------------------------------------------------

CREATE TABLE aa_goods (
  goodsid INTEGER PRIMARY KEY,
  tablecode nvarchar(50) COLLATE NOCASE,
  name nvarchar(200) COLLATE NOCASE NOT NULL,
  namecode nvarchar(200) COLLATE NOCASE,
  goodsmodal nvarchar(100) COLLATE NOCASE,
  providerno nvarchar(50) COLLATE NOCASE,
  goodstypeid int,
  texture_name nvarchar(50) COLLATE NOCASE,
  parea_name nvarchar(50) COLLATE NOCASE,
  unit_name nvarchar(50) COLLATE NOCASE,
  brand_name nvarchar(50) COLLATE NOCASE,
  color_name nvarchar(50) COLLATE NOCASE,
  pdays nvarchar(50) COLLATE NOCASE,
  price decimal(18,6) DEFAULT 0,
  barcode nvarchar(50) COLLATE NOCASE,
  suserdef1 nvarchar(50) COLLATE NOCASE,
  suserdef2 nvarchar(50) COLLATE NOCASE,
  suserdef3 nvarchar(50) COLLATE NOCASE,
  suserdef4 nvarchar(50) COLLATE NOCASE,
  suserdef5 nvarchar(50) COLLATE NOCASE,
  suserdef6 nvarchar(50) COLLATE NOCASE,
  remark nvarchar(500) COLLATE NOCASE,
  useflag bit DEFAULT 0,
  startdate date,
  updatetime datetime,
  updateop nvarchar(50) COLLATE NOCASE
);
CREATE UNIQUE INDEX aa_goods_code ON aa_goods(tablecode) WHERE tablecode IS NOT NULL AND tablecode <> '';

CREATE TABLE aa_company (
  companyid INTEGER PRIMARY KEY,
  tablecode nvarchar(50) COLLATE NOCASE,
  name nvarchar(200) COLLATE NOCASE NOT NULL,
  namecode nvarchar(200) COLLATE NOCASE,
  phone nvarchar(100) COLLATE NOCASE,
  companytypeid int,
  linkman nvarchar(50) COLLATE NOCASE,
  wxcode nvarchar(50) COLLATE NOCASE,
  zip nvarchar(50) COLLATE NOCASE,
  adr nvarchar(200) COLLATE NOCASE,
  url nvarchar(100) COLLATE NOCASE,
  e_mail nvarchar(100) COLLATE NOCASE,
  qq nvarchar(50) COLLATE NOCASE,
  fax nvarchar(50) COLLATE NOCASE,
  taxno nvarchar(50) COLLATE NOCASE,
  bankno nvarchar(50) COLLATE NOCASE,
  bank nvarchar(100) COLLATE NOCASE,
  remark nvarchar(500) COLLATE NOCASE,
  useflag bit DEFAULT 0,
  startdate date,
  updatetime datetime,
  updateop nvarchar(50) COLLATE NOCASE
);
CREATE UNIQUE INDEX aa_company_code ON aa_company(tablecode) WHERE tablecode IS NOT NULL AND tablecode <> '';

-- Product templates --------------------------------------------------------

CREATE TABLE aa_chargemodaldetail (
  chargemodaldetailid INTEGER PRIMARY KEY,
  chargemodalid int NOT NULL,
  goodsid int,
  tablecode nvarchar(50) COLLATE NOCASE,
  name nvarchar(200) COLLATE NOCASE,
  goodsmodal nvarchar(100) COLLATE NOCASE,
  texture_name nvarchar(50) COLLATE NOCASE,
  parea_name nvarchar(50) COLLATE NOCASE,
  unit_name nvarchar(50) COLLATE NOCASE,
  brand_name nvarchar(50) COLLATE NOCASE,
  color_name nvarchar(50) COLLATE NOCASE,
  qty decimal(18,6) DEFAULT 1,
  price decimal(18,6) DEFAULT 0,
  amt decimal(18,6) DEFAULT 0,
  d_remark nvarchar(255) COLLATE NOCASE,
  barcode nvarchar(50) COLLATE NOCASE,
  pdays nvarchar(50) COLLATE NOCASE,
  suserdef1 nvarchar(50) COLLATE NOCASE,
  suserdef2 nvarchar(50) COLLATE NOCASE,
  suserdef3 nvarchar(50) COLLATE NOCASE,
  suserdef4 nvarchar(50) COLLATE NOCASE,
  suserdef5 nvarchar(50) COLLATE NOCASE,
  suserdef6 nvarchar(50) COLLATE NOCASE
);
CREATE INDEX aa_chargemodaldetail_modal ON aa_chargemodaldetail(chargemodalid);

-- Receipts -----------------------------------------------------------------

CREATE TABLE ss_sale (
  saleid INTEGER PRIMARY KEY AUTOINCREMENT,
  billcode nvarchar(50) COLLATE NOCASE NOT NULL,
  billdate date,
  billsource int DEFAULT 0,
  billtype int DEFAULT 0,
  billstate int DEFAULT 0,
  op_name nvarchar(50) COLLATE NOCASE,
  opid int,
  opdate datetime,
  companyid int,
  kh_name nvarchar(200) COLLATE NOCASE,
  linkman nvarchar(50) COLLATE NOCASE,
  phone nvarchar(100) COLLATE NOCASE,
  adr nvarchar(100) COLLATE NOCASE,
  zg_name nvarchar(50) COLLATE NOCASE,
  kj_name nvarchar(50) COLLATE NOCASE,
  skr_name nvarchar(50) COLLATE NOCASE,
  ywy_name nvarchar(50) COLLATE NOCASE,
  department_name nvarchar(50) COLLATE NOCASE,
  skfs_name nvarchar(50) COLLATE NOCASE,
  m_remark nvarchar(255) COLLATE NOCASE,
  zdy1_name nvarchar(255) COLLATE NOCASE,
  zdy2_name nvarchar(255) COLLATE NOCASE,
  zdy3_name nvarchar(255) COLLATE NOCASE,
  zdy_no nvarchar(50) COLLATE NOCASE,
  totalqty decimal(18,6) DEFAULT 0,
  totalamt decimal(18,6) DEFAULT 0,
  cnamt nvarchar(100) COLLATE NOCASE,
  f1 nvarchar(4), j1 nvarchar(4), y1 nvarchar(4), s1 nvarchar(4), b1 nvarchar(4), q1 nvarchar(4),
  w1 nvarchar(4), sw1 nvarchar(4), bw1 nvarchar(4), qw1 nvarchar(4), yy1 nvarchar(4), sy1 nvarchar(4),
  by1 nvarchar(4), qy1 nvarchar(20),
  printqty int DEFAULT 0,
  emp_name nvarchar(50) COLLATE NOCASE,
  emp_date datetime,
  zf_name nvarchar(50) COLLATE NOCASE,
  zf_date datetime
);
CREATE UNIQUE INDEX ss_sale_code ON ss_sale(billcode);
CREATE INDEX ss_sale_date ON ss_sale(billdate);

CREATE TABLE ss_saledetail (
  saledetailid INTEGER PRIMARY KEY AUTOINCREMENT,
  saleid int NOT NULL,
  goodsid int,
  tablecode nvarchar(50) COLLATE NOCASE,
  name nvarchar(200) COLLATE NOCASE,
  goodsmodal nvarchar(100) COLLATE NOCASE,
  texture_name nvarchar(50) COLLATE NOCASE,
  parea_name nvarchar(50) COLLATE NOCASE,
  unit_name nvarchar(50) COLLATE NOCASE,
  brand_name nvarchar(50) COLLATE NOCASE,
  color_name nvarchar(50) COLLATE NOCASE,
  qty decimal(18,6) DEFAULT 0,
  price decimal(18,6) DEFAULT 0,
  amt decimal(18,6) DEFAULT 0,
  d_remark nvarchar(255) COLLATE NOCASE,
  barcode nvarchar(50) COLLATE NOCASE,
  pdays nvarchar(50) COLLATE NOCASE,
  suserdef1 nvarchar(50) COLLATE NOCASE,
  suserdef2 nvarchar(50) COLLATE NOCASE,
  suserdef3 nvarchar(50) COLLATE NOCASE,
  suserdef4 nvarchar(50) COLLATE NOCASE,
  suserdef5 nvarchar(50) COLLATE NOCASE,
  suserdef6 nvarchar(50) COLLATE NOCASE,
  f1 nvarchar(4), j1 nvarchar(4), y1 nvarchar(4), s1 nvarchar(4), b1 nvarchar(4), q1 nvarchar(4),
  w1 nvarchar(4), sw1 nvarchar(4), bw1 nvarchar(4), qw1 nvarchar(4), yy1 nvarchar(4), sy1 nvarchar(4),
  by1 nvarchar(4), qy1 nvarchar(20)
);
CREATE INDEX ss_saledetail_sale ON ss_saledetail(saleid);

-- Office -------------------------------------------------------------------

CREATE TABLE oa_callboard (
  callboardid INTEGER PRIMARY KEY,
  title nvarchar(50) COLLATE NOCASE NOT NULL,
  content ntext COLLATE NOCASE,
  opdate datetime,
  opid int,
  startdate datetime,
  enddate datetime,
  viewcnt int DEFAULT 0,
  updatetime datetime,
  updateopid int
);

CREATE TABLE oa_note (
  noteid INTEGER PRIMARY KEY,
  title nvarchar(50) COLLATE NOCASE NOT NULL,
  content ntext COLLATE NOCASE,
  opdate datetime,
  opid int,
  flag bit DEFAULT 1,
  updatetime datetime,
  updateopid int
);

-- Attachments --------------------------------------------------------------

CREATE TABLE aa_picfile (
  picfileid INTEGER PRIMARY KEY,
  opid int,
  opdate datetime,
  referbilltype int DEFAULT 0,
  refermasterid int,
  referdetailid int,
  defaultflag bit DEFAULT 0,
  bm bit DEFAULT 0,
  username nvarchar(200) COLLATE NOCASE,
  filename nvarchar(100) COLLATE NOCASE,
  remark nvarchar(500) COLLATE NOCASE,
  filetype nvarchar(20) COLLATE NOCASE,
  filesize nvarchar(20) COLLATE NOCASE,
  filepath nvarchar(500) COLLATE NOCASE,
  upstatus int DEFAULT 0,
  showflag int DEFAULT 1
);
CREATE INDEX aa_picfile_owner ON aa_picfile(referbilltype, refermasterid);

-- Views --------------------------------------------------------------------

CREATE VIEW v_ss_sale AS
  SELECT a.*, c.name AS by_companyname
  FROM ss_sale a LEFT JOIN aa_company c ON c.companyid = a.companyid;

CREATE VIEW v_aa_goodslist AS
  SELECT a.*, t.name AS by_goodstype, t.levelcode AS levelcode, p.filename AS by_filename, z.picfile AS picfile
  FROM aa_goods a
  LEFT JOIN aa_goodstype t ON t.goodstypeid = a.goodstypeid
  LEFT JOIN aa_picfile p ON p.picfileid = (SELECT min(x.picfileid) FROM aa_picfile x
       WHERE x.referbilltype = 0 AND x.refermasterid = a.goodsid AND x.defaultflag <> 0)
  LEFT JOIN xt_nullblob z ON 0;

CREATE VIEW v_aa_companylist AS
  SELECT a.*, t.name AS by_companytype, t.levelcode AS levelcode
  FROM aa_company a LEFT JOIN aa_companytype t ON t.companytypeid = a.companytypeid;

CREATE VIEW v_aa_stafflist AS
  SELECT a.*, d.name AS by_department, d.billmark AS by_departmentcode, u.name AS by_updateop,
         w.name AS by_printway
  FROM aa_staff a
  LEFT JOIN aa_department d ON d.departmentid = a.departmentid
  LEFT JOIN aa_staff u ON u.staffid = a.updateopid
  LEFT JOIN aa_printway w ON w.printwayid = a.printwayid;

CREATE VIEW v_oa_callboard AS
  SELECT a.*, s.name AS by_op, u.name AS by_updateop
  FROM oa_callboard a LEFT JOIN aa_staff s ON s.staffid = a.opid LEFT JOIN aa_staff u ON u.staffid = a.updateopid;

CREATE VIEW v_oa_note AS
  SELECT a.*, s.name AS by_op, u.name AS by_updateop
  FROM oa_note a LEFT JOIN aa_staff s ON s.staffid = a.opid LEFT JOIN aa_staff u ON u.staffid = a.updateopid;

CREATE VIEW v_aa_picfilelist AS
  SELECT a.*, coalesce(g.tablecode, s.tablecode) AS by_refercode, coalesce(g.name, s.name) AS by_refername
  FROM aa_picfile a
  LEFT JOIN aa_goods g ON a.referbilltype = 0 AND g.goodsid = a.refermasterid
  LEFT JOIN aa_staff s ON a.referbilltype = 1 AND s.staffid = a.refermasterid;

CREATE VIEW v_xt_log AS
  SELECT a.*, s.name AS by_op, s.tablecode AS by_opcode
  FROM xt_log a LEFT JOIN aa_staff s ON s.staffid = a.opid;

-- Defaults of a new account set ------------------------------------------------

INSERT INTO xt_accountset (cfgkey, cfgvalues, name, remark, typeflag) VALUES
  ('printpreview', '1', '打印前预览', '1---是   0---否', 0),
  ('softname', '', '软件标题', '窗口标题，为空时用默认标题', 0),
  ('useaccountname', '0', '单据标题使用账套名称', '1---是   0---否', 0),
  ('printpicflag', '0', '打印图片', '0---不打印   1---打印', 0),
  ('amtminus', '0', '允许负数金额', '1---是   0---否', 0),
  ('amtunit', '￥', '金额符号', '拆分金额前的货币符号', 0),
  ('printfixed', '0', '合并打印', '1---是   0---否', 0),
  ('repeatprint', '1', '允许重复打印', '1---是   0---否', 0),
  ('lower2upper', '0', '客户名称转大写', '1---是   0---否', 0),
  ('editbillcode', '0', '允许修改单据编号', '1---是   0---否', 0),
  ('editbilldate', '1', '允许修改单据日期', '1---是   0---否', 0),
  ('defaultprint', '1', '保存后打印', '1---是   0---否', 0),
  ('showmuserdef', '0', '显示表头自定义项', '1---是   0---否', 0),
  ('point_qty', '2', '数量小数位数', '0-6', 0),
  ('point_price', '2', '单价小数位数', '0-6', 0),
  ('point_amt', '2', '金额小数位数', '0-6', 0),
  ('comma_qty', '1', '数量千分位', '1---是   0---否', 0),
  ('comma_price', '1', '单价千分位', '1---是   0---否', 0),
  ('comma_amt', '1', '金额千分位', '1---是   0---否', 0),
  ('autosave_billboxdata', '0', '保留未匹配的录入内容', '1---是   0---否', 0),
  ('input_companyname', '0', '手工录入客户名称', '1---是   0---否', 0),
  ('pagesize_p', '100', '每页记录数', '分页读取时每页的行数', 0);

-- The numbering rules: 1 receipts, 2 products, 3 customers, 4 staff.
INSERT INTO xt_billconfig (billconfigid, billtype, billmark, codetype, separator, startno, dateseparator, notype,
                           departmentlimit, example) VALUES
  (1, '收款收据', 'SK', '年月日', '-', '0001', 0, 0, 0, ''),
  (2, '产品资料', 'CP', '自定义', '', '00001', 0, 1, 0, ''),
  (3, '客户资料', 'KH', '自定义', '', '00001', 0, 1, 0, ''),
  (4, '员工资料', 'YG', '自定义', '', '0001', 0, 1, 0, '');
